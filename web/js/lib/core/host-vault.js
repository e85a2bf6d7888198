// Host vault back end: the Windows host keeps the secrets behind its loopback API.

async function readJson(response) {
  try {
    const value = await response.json();
    return value && typeof value === 'object' ? value : {};
  } catch {
    return {};
  }
}

function secretUrl(name) {
  return `/__vl/v1/secret/${encodeURIComponent(name)}`;
}

// `fetchImpl` is the page's fetch; `session` the token the host injected.
export function createHostVault(fetchImpl, session) {
  const headers = (json) => {
    const h = { 'X-Velune-Session': session };
    if (json) h['Content-Type'] = 'application/json';
    return h;
  };

  return {
    async open(password) {
      const response = await fetchImpl('/__vl/v1/vault/open', {
        method: 'POST',
        headers: headers(true),
        body: JSON.stringify({ password: password == null ? '' : String(password) }),
      });
      const body = await readJson(response);
      if (!response.ok) throw new Error(body.error || "Impossible d'ouvrir le coffre Windows.");
      return { secure: true, host: 'windows-dpapi' };
    },
    async get(name) {
      const response = await fetchImpl(secretUrl(name), { method: 'GET', headers: headers(false) });
      if (response.status === 404) return null;
      const body = await readJson(response);
      if (!response.ok) throw new Error(body.error || 'Lecture du coffre Windows impossible.');
      return typeof body.value === 'string' ? body.value : null;
    },
    async set(name, value) {
      const response = await fetchImpl(secretUrl(name), {
        method: 'PUT',
        headers: headers(true),
        body: JSON.stringify({ value: String(value) }),
      });
      if (!response.ok) {
        const body = await readJson(response);
        throw new Error(body.error || 'Écriture du coffre Windows impossible.');
      }
    },
    async remove(name) {
      await fetchImpl(secretUrl(name), { method: 'DELETE', headers: headers(false) });
    },
  };
}
