// Ideas, readings, wishes and the game card of the built-in content.

export const IDEAS = [
  {
    icon: '✉️',
    title: 'La lettre du mois',
    text: "Le premier dimanche du mois, chacun écrit une vraie lettre à l'autre, sur papier, et l'envoie par la poste. On ne l'ouvre qu'au téléphone, ensemble.",
    rhythm: 'Une fois par mois',
    tone: 'letter',
  },
  {
    icon: '🚆',
    title: 'Le train surprise',
    text: "Une fois par saison, celui qui voyage choisit une gare intermédiaire et on s'y retrouve pour une journée dans une ville qu'aucun de nous ne connaît.",
    rhythm: 'Chaque saison',
    tone: 'travel',
  },
  {
    icon: '🎲',
    title: 'Soirée jeux à distance',
    text: 'Un jeu de plateau en double exemplaire, un appel vidéo, et Solvane comme arbitre quand elle est là. Le perdant choisit le film suivant.',
    rhythm: 'Un vendredi sur deux',
    tone: 'game',
  },
  {
    icon: '🎬',
    title: 'Ciné synchronisé',
    text: 'Le même film lancé à la même seconde, chacun sous son plaid, et le droit de commenter uniquement par messages.',
    rhythm: 'Quand les gardes le permettent',
    tone: 'movie',
  },
  {
    icon: '🏕️',
    title: 'Bivouac à Crozon',
    text: 'Retourner sur la presqu’île, cette fois avec une tente qui ne penche pas, et montrer les phares à Solvane.',
    rhythm: 'Chaque été, si possible',
    tone: 'bivouac',
  },
  {
    icon: '📖',
    title: 'Lire le même livre',
    text: 'Un chapitre chacun de son côté, puis on se raconte ce qu’on a souligné. Les marque-pages voyagent dans les valises.',
    rhythm: 'Un chapitre par semaine',
    tone: 'book',
  },
];

const cultura = (query) => `https://www.cultura.com/search/results?search_query=${encodeURIComponent(query)}`;
const amazon = (query) => `https://www.amazon.fr/s?k=${encodeURIComponent(query)}`;

// Covers of the built-in books are painted by us and served with the page.
function book(title, author, coverFile) {
  const query = `${title} ${author}`;
  return { title, author, cover: `assets/images/${coverFile}`, cultura: cultura(query), amazon: amazon(query) };
}

export const BOOKS = [
  book('La Promesse de l’aube', 'Romain Gary', 'cover-promesse-aube.webp'),
  book('L’Écume des jours', 'Boris Vian', 'cover-ecume-jours.webp'),
  book('Le Petit Prince', 'Antoine de Saint-Exupéry', 'cover-petit-prince.webp'),
];

const shop = (query) => `https://www.etam.com/recherche?q=${encodeURIComponent(query)}`;
const shop2 = (query) => `https://www.undiz.com/fr/recherche?q=${encodeURIComponent(query)}`;

export const LINGERIE = [
  {
    name: 'Nuit de velours',
    detail: 'Un ensemble prune en dentelle douce, pour les soirs de retrouvailles.',
    image: 'assets/images/wish-velours-prune.webp',
    links: [
      { label: 'Soutien-gorge', url: shop('soutien-gorge dentelle prune') },
      { label: 'Culotte', url: shop('culotte dentelle prune') },
    ],
  },
  {
    name: 'Matin de Crozon',
    detail: 'Du coton bleu brume et de petits boutons nacrés, pour les matins sans réveil.',
    image: 'assets/images/wish-coton-brume.webp',
    secondImage: 'assets/images/wish-coton-brume-dos.webp',
    links: [
      { label: 'Brassière', url: shop2('brassiere coton bleu') },
      { label: 'Shorty', url: shop2('shorty coton bleu') },
    ],
  },
  {
    name: 'Pluie de mimosa',
    detail: 'Une touche de jaune pâle brodé, en souvenir du premier bouquet.',
    image: 'assets/images/wish-broderie-mimosa.webp',
    links: [
      { label: 'Corbeille', url: shop('soutien-gorge corbeille brode jaune') },
      { label: 'Tanga', url: shop('tanga brode jaune') },
    ],
  },
  {
    name: 'Satin de minuit',
    detail: 'Un déshabillé bleu nuit et son kimono, pour les anniversaires à minuit pile.',
    image: 'assets/images/wish-satin-minuit.webp',
    links: [
      { label: 'Nuisette', url: shop2('nuisette satin bleu nuit') },
      { label: 'Kimono', url: shop2('kimono satin bleu nuit') },
    ],
  },
];

export const SKY = {
  image: 'assets/images/game-sky.webp',
  android: 'https://play.google.com/store/apps/details?id=com.tgc.sky.android',
  apple: 'https://apps.apple.com/fr/app/sky-children-of-the-light/id1462117269',
};
