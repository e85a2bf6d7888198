// The persistent queue of uploads and deletions bound for the relay, and one flush of it.
// A job's identity is its op, photo id and variant; a saved queue never holds one twice.
// DOM-free: storage, the relay calls and the local reads come in as arguments.
import { MESSAGES, pendingText, sendingText } from './rules.js';

export const QUEUE_KEY = 'velune-media-pending-v75';

export const jobIdentity = (job) => `${job.op}|${job.photoId}|${job.op === 'upload' ? job.variant : ''}`;

function isJob(job) {
  if (!job || typeof job !== 'object' || typeof job.photoId !== 'string' || job.photoId === '') return false;
  if (job.op === 'delete') return true;
  return job.op === 'upload' && typeof job.variant === 'string' && job.variant !== '';
}

// Keeps the first job of every identity, in order.
export function unique(jobs) {
  const seen = new Set();
  const out = [];
  for (const job of jobs) {
    const id = jobIdentity(job);
    if (seen.has(id)) continue;
    seen.add(id);
    out.push(job);
  }
  return out;
}

const uploadJob = (photoId, variant) => ({ op: 'upload', photoId, variant });
const deleteJob = (photoId) => ({ op: 'delete', photoId });

// How many photos the upload jobs of `jobs` carry.
const photosOf = (jobs) => new Set(jobs.filter((j) => j.op === 'upload').map((j) => j.photoId)).size;

export const withUpload = (jobs, photoId, variant) => unique([...jobs, uploadJob(photoId, variant)]);

// A deletion replaces everything queued for that photo.
export const withDelete = (jobs, photoId) => unique([...jobs.filter((j) => j.photoId !== photoId), deleteJob(photoId)]);

// `storage`: local storage or a stand-in. A missing or unreadable value is an empty queue.
export function createQueue(storage) {
  function read() {
    try {
      const parsed = JSON.parse(storage.getItem(QUEUE_KEY));
      return Array.isArray(parsed)
        ? parsed.filter(isJob).map((j) => (j.op === 'upload' ? uploadJob(j.photoId, j.variant) : deleteJob(j.photoId)))
        : [];
    } catch {
      return [];
    }
  }
  const save = (jobs) => storage.setItem(QUEUE_KEY, JSON.stringify(unique(jobs)));
  return {
    read,
    save,
    queueUpload: (photoId, variant) => save(withUpload(read(), photoId, variant)),
    queueDelete: (photoId) => save(withDelete(read(), photoId)),
  };
}

/*
 * One flush. `deps`:
 *   queue            from createQueue
 *   ready()          false while the store is locked, no relay is configured or the browser is offline
 *   readVariant(id, variant) → the encrypted blob, or null when the photo is gone from this device
 *   put(id, variant, blob), remove(id)   the media client
 *   progress(text)   the uploads' own line, apart from the imports' status
 * Answers { ran, done, failed }. At most one flush runs at a time. A relay out of reach (a network
 * error or a time limit run out), or one that has revoked this device, ends the flush: the jobs not
 * tried yet wait for the next trigger.
 */
export function createFlusher(deps) {
  let running = false;
  async function flush() {
    if (running || !deps.ready()) return { ran: false, done: 0, failed: 0 };
    running = true;
    try {
      const taken = deps.queue.read();
      const failed = [];
      if (taken.length) deps.progress(sendingText(photosOf(taken)));
      for (const [at, job] of taken.entries()) {
        try {
          if (job.op === 'delete') await deps.remove(job.photoId);
          else {
            const blob = await deps.readVariant(job.photoId, job.variant);
            // Gone from this device: the photo was deleted, so its upload has nothing to do.
            if (blob) await deps.put(job.photoId, job.variant, blob);
          }
        } catch (error) {
          failed.push(job);
          if (deps.log) deps.log.warn('Envoi photo en attente', error && error.message ? error.message : error);
          if (error && (error.unreachable || error.revoked)) {
            failed.push(...taken.slice(at + 1));
            break;
          }
        }
      }
      // Jobs queued while this flush ran are replayed over the failed ones, so a deletion made
      // meanwhile still replaces the uploads of its photo.
      const takenIds = new Set(taken.map(jobIdentity));
      let jobs = failed;
      for (const job of deps.queue.read()) {
        if (takenIds.has(jobIdentity(job))) continue;
        jobs = job.op === 'delete' ? withDelete(jobs, job.photoId) : withUpload(jobs, job.photoId, job.variant);
      }
      deps.queue.save(jobs);
      if (taken.length) deps.progress(failed.length ? pendingText(photosOf(failed)) : MESSAGES.synced);
      return { ran: true, done: taken.length - failed.length, failed: failed.length };
    } finally {
      running = false;
    }
  }
  return { flush, isRunning: () => running };
}
