// The notice a window shows once its host has ended: nothing it asks of the host can work any more.

export function showHostGone(doc, message) {
  if (doc.getElementById('velune-host-gone')) return;
  const notice = doc.createElement('div');
  notice.id = 'velune-host-gone';
  notice.className = 'velune-host-gone';
  notice.setAttribute('role', 'alert');
  const card = doc.createElement('p');
  card.className = 'velune-host-gone__card';
  card.textContent = message;
  notice.append(card);
  doc.body.append(notice);
}
