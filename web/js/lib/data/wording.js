// The couple's own sentences around the page: the gate's welcome, the chapter dividers and the
// footer's message. Dividers are keyed by their variant class.

export const WORDING = {
  welcome: "Tavrin et Quenda, deux villes, un train entre les deux, et ici un petit coin rien qu'à nous.",
  dividers: {
    'divider-stars': "Chaque jour compte, même ceux qu'on passe loin l'un de l'autre.",
    'constellation-divider': 'Tout a commencé par des mots, écrits tard le soir.',
    'divider-train': 'Un quai, un train, et toi au bout du trajet.',
    'divider-fireflies': 'On note tout, les grands jours comme les petits rendez-vous.',
    'divider-heartline': "Des envies toutes simples, pour les jours où l'on est enfin deux.",
    'divider-page': "Des pages lues chacun de son côté, puis racontées à l'autre.",
    'divider-ribbon': "Ce qu'on se promet d'offrir, un jour ou l'autre.",
    'archive-book-divider': "Et puis nos textes, gardés comme des lettres qu'on relit.",
  },
  footerMessage: "Un petit coin rien qu'à nous, pour garder ce qui compte entre deux retrouvailles, et tout ce qu'on se raconte en attendant.",
};
