// Operator mistakes at start: each is refused with a French sentence naming the path or the setting
// and what to do, before anything is served or created.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, chown, mkdir, writeFile } from 'node:fs/promises';
import { userInfo } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { haveOpenssl, makeCertificate, RELAY_BIN, tempDir } from './relay-fixture.mjs';

// As root permission bits stop nothing: the relay then runs as nobody, like a service's own user.
const root = process.getuid() === 0;
const NOBODY = 65534;
const asUser = root ? ['setpriv', `--reuid=${NOBODY}`, `--regid=${NOBODY}`, '--clear-groups'] : [];
const userName = root ? 'nobody' : userInfo().username;

// Runs the binary to its end: {code, stderr}.
function run(args, { asOther = false } = {}) {
  const [program, ...before] = asOther ? [...asUser, RELAY_BIN] : [RELAY_BIN];
  return new Promise((resolve) => {
    execFile(program, [...before, ...args], (error, _stdout, stderr) => resolve({ code: error ? error.code : 0, stderr }));
  });
}

// A folder the relay's user may enter, and own when `own` is set.
async function folder(dir, own) {
  await mkdir(dir, { recursive: true });
  await chmod(dir, 0o755);
  if (own && root) await chown(dir, NOBODY, NOBODY);
  return dir;
}

test('operator mistakes are refused with a sentence saying what to do', async (t) => {
  const base = await folder(await tempDir(t), false);
  const nowhere = path.join(base, 'nulle-part');

  // A data folder the relay's user cannot write, and one holding a database it cannot write.
  const closed = await folder(path.join(base, 'ferme'), false);
  await chmod(closed, 0o555);
  const readOnly = await folder(path.join(base, 'lecture-seule'), true);
  await writeFile(path.join(readOnly, 'relay.sqlite3'), '');
  if (root) await chown(path.join(readOnly, 'relay.sqlite3'), 0, 0);
  await chmod(path.join(readOnly, 'relay.sqlite3'), 0o644);
  const served = await folder(path.join(base, 'servi'), true);

  // Settings files: one misspelt name, one line that is no setting, one its user may not read.
  const settings = async (name, text, mode = 0o644) => {
    const file = path.join(base, name);
    await writeFile(file, text);
    await chmod(file, mode);
    return file;
  };
  const misspelt = await settings('faute.env', `VELUNE_RELAY_DATA=${served}\nVELUNE_RELAY_PUBLIC_ULR=https://r.example.org\n`);
  const notSetting = await settings('ligne.env', `# réglages\nVELUNE_RELAY_DATA ${served}\n`);
  const secret = await settings('secret.env', `VELUNE_RELAY_DATA=${served}\n`, 0o000);
  const absentFile = path.join(base, 'absent.env');

  const cases = [
    {
      args: ['check', '--data', nowhere],
      code: 2,
      error: `le dossier de données ${nowhere} n'existe pas : indique celui du relais avec --data.`,
      untouched: nowhere,
    },
    {
      args: ['backup', '--data', nowhere, path.join(base, 'copie.sqlite3')],
      code: 2,
      error: `le dossier de données ${nowhere} n'existe pas : indique celui du relais avec --data.`,
      untouched: nowhere,
    },
    {
      args: ['mint-secret', '--data', nowhere],
      code: 2,
      error: 'adresse publique inconnue : donne celle que les appareils joindront avec --public-url',
      untouched: nowhere,
    },
    {
      args: ['mint-secret', '--data', nowhere, '--public-url', 'https://relais.example.org'],
      code: 2,
      error: `le dossier de données ${nowhere} n'existe pas : indique celui du relais avec --data.`,
      untouched: nowhere,
    },
    { args: ['check', '--env-file', absentFile], code: 2, error: `fichier de réglages introuvable : ${absentFile}.` },
    {
      args: ['check', '--env-file', misspelt],
      code: 2,
      error: `réglage inconnu dans ${misspelt} : VELUNE_RELAY_PUBLIC_ULR ; les noms sont ceux de velune-relay --help.`,
    },
    {
      args: ['check', '--env-file', notSetting],
      code: 2,
      error: `${notSetting}, ligne 2 : une ligne s'écrit NOM=valeur, par exemple VELUNE_RELAY_LISTEN=127.0.0.1:8787.`,
    },
    {
      args: ['check', '--env-file', secret],
      asOther: true,
      code: 2,
      error:
        `les réglages ${secret} sont illisibles par l'utilisateur ${userName} : lance la commande en tant ` +
        "qu'utilisateur du relais (runuser -u velune-relay -- velune-relay …).",
    },
    {
      args: ['--data', closed, '--listen', '127.0.0.1:0'],
      asOther: true,
      code: 1,
      error:
        `le dossier de données ${closed} n'est pas accessible en écriture par l'utilisateur ${userName} : ` +
        'donne-lui ce dossier (chown) ou choisis-en un autre avec --data.',
    },
    {
      args: ['--data', readOnly, '--listen', '127.0.0.1:0'],
      asOther: true,
      code: 1,
      error:
        `la base ${readOnly}/relay.sqlite3 n'est pas accessible en écriture par l'utilisateur ${userName} : ` +
        'donne-lui ce fichier (chown) ou choisis un autre dossier avec --data.',
    },
    {
      args: ['--data', served, '--listen', 'localhost:19021'],
      code: 2,
      error: '--listen attend une adresse IP et un port, par exemple 127.0.0.1:8787 (reçu : localhost:19021).',
    },
    {
      args: ['--data', served, '--database', 'mysql://relais/velune'],
      code: 2,
      error: "L'adresse de la base doit commencer par postgresql://",
    },
  ];
  if (haveOpenssl) {
    const { cert, key } = await makeCertificate(t);
    await chmod(path.dirname(cert), 0o755);
    await chmod(cert, 0o644);
    const tls = ['--data', served, '--listen', '127.0.0.1:0', '--tls-cert', cert, '--tls-key'];
    const missing = path.join(base, 'absente.pem');
    cases.push(
      { args: [...tls, missing], asOther: true, code: 1, error: `Clé TLS introuvable : ${missing}.` },
      {
        args: [...tls, key],
        asOther: true,
        code: 1,
        error: `Clé TLS illisible par l'utilisateur ${userName} : ${key} ; donne-lui le droit de la lire (chown ou chmod).`,
      },
    );
  }

  for (const c of cases) {
    const label = c.args.join(' ');
    const { code, stderr } = await run(c.args, c);
    assert.equal(code, c.code, `${label}\n${stderr}`);
    assert.ok(stderr.includes(c.error), `${label}\n${stderr}`);
    if (c.untouched) assert.ok(!existsSync(c.untouched), `${label} created ${c.untouched}`);
  }
});
