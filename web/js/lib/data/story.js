// The couple's story: the first moments the page starts with.

export const STORY = [
  {
    date: '11 février 2023',
    eyebrow: 'LE PREMIER MESSAGE',
    title: 'Un message de trop, et tout a commencé.',
    text: "Quenda cherchait quelqu'un pour reprendre sa place dans un atelier de reliure du samedi. Tavrin a répondu à 23 h 40, beaucoup trop long, avec une question sur le papier marbré. Elle a répondu quand même. À trois heures du matin, on parlait encore de nos grands-mères et des livres qu'on n'avait jamais rendus.",
    image: 'assets/images/painting-story.webp',
  },
  {
    date: '4 et 5 mars 2023',
    eyebrow: 'LA PREMIÈRE FOIS',
    title: 'Le quai de Rennes, un bouquet de mimosa un peu écrasé.',
    text: "Tavrin a pris le train de 8 h 04 avec un mimosa tenu contre lui pendant tout le trajet. Quenda l'attendait au bout du quai, les mains dans les manches. On a marché jusqu'aux Champs Libres sans rien voir de la ville, puis on a ri parce qu'aucun de nous n'osait proposer un café.",
    image: 'assets/images/painting-reunion.webp',
  },
  {
    date: '22 avril 2023',
    eyebrow: 'LE OUI',
    title: 'Un samedi de pluie, on a décidé que ce serait nous.',
    text: "La pluie tombait sur le toit de la cuisine de Quenda. On faisait des crêpes trop épaisses. Tavrin a dit « je crois que je ne veux plus faire semblant d'être raisonnable », et Quenda a répondu « alors on arrête ». Depuis, le 22 avril a son petit goût de sucre et de beurre salé.",
    image: 'assets/images/painting-little-things.webp',
  },
  {
    date: '15 juillet 2023',
    eyebrow: 'SOLVANE',
    title: 'Le jour où Solvane a tendu sa main à Quenda.',
    text: "Une après-midi au parc de Montreuil, un cerf-volant rouge coincé dans un platane. Quenda l'a décroché avec un bâton et beaucoup d'entêtement. Solvane a regardé longtemps, puis lui a tendu la main pour retourner au banc. Personne n'a rien dit, et c'était parfait comme ça.",
    image: 'assets/images/painting-hero.webp',
  },
  {
    date: '24 décembre 2023',
    eyebrow: 'LA PROMESSE',
    title: 'Deux tasses dépareillées et une promesse écrite au dos d’un ticket.',
    text: "Premier Noël à trois, chez Tavrin. Quenda a offert deux tasses qui ne vont pas ensemble, exprès. Au dos d'un ticket de train, on a écrit : « Un jour, une seule adresse. » Le ticket est toujours glissé dans la boîte à thé.",
    image: 'assets/images/painting-gifts.webp',
  },
  {
    date: '2 au 9 août 2024',
    eyebrow: 'LE VOYAGE',
    title: 'Une semaine sur la presqu’île de Crozon, sans réseau.',
    text: "Une tente trop petite, des chaussettes jamais sèches, la pointe de Pen-Hir au lever du jour. On a compté les phares le soir et on s'est promis de revenir chaque été où ce serait possible. C'est là qu'on a appris qu'on savait aussi être ensemble en silence.",
    image: 'assets/images/painting-divider.webp',
  },
];
