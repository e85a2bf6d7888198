// A stand-in for the Tauri globals the core services use: the Stronghold plugin (load a vault
// file with its password, load or create a client, get/insert/remove in its store, save) and
// the application-data directory query. Vault "files" live in `files`; only what was saved
// survives a new load, and a wrong password refuses to load, as the real plugin does.

export function createTauriDouble({ appDataDir = '/home/quenda/.local/share/velune/' } = {}) {
  const files = new Map(); // path → { password, clients: Map<name, Map<key, number[]>> }
  const calls = [];

  const copyClients = (clients) => new Map([...clients].map(([name, store]) => [name, new Map([...store].map(([k, v]) => [k, [...v]]))]));

  class Stronghold {
    static async load(path, password) {
      calls.push(['load', path]);
      const file = files.get(path);
      if (file && file.password !== password) throw new Error('Stronghold: invalid password');
      return new Stronghold(path, password, file ? copyClients(file.clients) : new Map());
    }

    constructor(path, password, clients) {
      this.path = path;
      this.password = password;
      this.clients = clients;
    }

    async loadClient(name) {
      calls.push(['loadClient', name]);
      if (!this.clients.has(name)) throw new Error(`Stronghold: client ${name} not found`);
      return this.client(name);
    }

    async createClient(name) {
      calls.push(['createClient', name]);
      this.clients.set(name, new Map());
      return this.client(name);
    }

    client(name) {
      const store = this.clients.get(name);
      return {
        getStore: () => ({
          async get(key) {
            return store.has(key) ? Uint8Array.from(store.get(key)) : null;
          },
          async insert(key, value) {
            if (!Array.isArray(value)) throw new TypeError('insert expects an array of bytes');
            store.set(key, [...value]);
          },
          async remove(key) {
            store.delete(key);
          },
        }),
      };
    }

    async save() {
      calls.push(['save', this.path]);
      files.set(this.path, { password: this.password, clients: copyClients(this.clients) });
    }
  }

  return {
    files,
    calls,
    globals: {
      stronghold: { Stronghold },
      path: { appDataDir: async () => appDataDir },
    },
  };
}
