// The book "Zuvez az Erez": long letters and poems, six from each of us.

export const LONG_LETTERS = [
  {
    date: '6 mars 2023',
    time: '7:48',
    speaker: 'Tavrin',
    type: 'Lettre du train 🚆',
    title: 'Dans le train du retour',
    text: `Quenda,

Je t'écris depuis la voiture 14, place 82, avec ton écharpe autour du cou parce que finalement tu me l'as rendue sur le quai, en disant que tu préférais que je te la rapporte.
J'ai compris la ruse.

Je voulais te dire que je n'ai pas dormi, que je n'ai pas lu le livre que j'avais emporté, et que j'ai regardé défiler les champs en essayant de me rappeler exactement la couleur de ton rire quand j'ai renversé le sucre.

Je ne sais pas encore comment on fait, nous, avec ces trois cent cinquante kilomètres. Mais je sais que je reprendrai ce train. Et le suivant. Et celui d'après.

Garde une place sur ton canapé pour samedi prochain.
Tavrin`,
  },
  {
    date: '8 mars 2023',
    time: '22:15',
    speaker: 'Quenda',
    type: 'Réponse 💌',
    title: 'Ce que je n’ai pas dit',
    text: `Tavrin,

Sur le quai, je n'ai pas dit grand-chose. Je suis comme ça : quand quelque chose compte, les mots restent coincés quelque part entre la gorge et les mains.

Alors je te les écris.
J'ai aimé ta façon de demander pardon à la serveuse pour le sucre.
J'ai aimé que tu lises les titres des livres dans ma bibliothèque à voix basse, comme on salue des gens.
J'ai aimé que tu n'essaies pas de m'embrasser tout de suite, et j'ai aimé encore plus quand tu l'as fait.

Samedi prochain, le canapé est à toi. Le plaid aussi. Je garde le côté fenêtre.

Quenda`,
  },
  {
    date: '22 avril 2023',
    time: '23:58',
    speaker: 'Tavrin',
    type: 'Poème 🌙',
    title: 'Velune',
    text: `Il existe un endroit
qui n'est ni Rennes ni Montreuil,
un pays de téléphone chaud
et de phrases qu'on finit à deux.

On y arrive vers vingt-deux heures,
quand les enfants dorment,
quand les gardes sont finies,
quand la ville se tait enfin.

Il n'a pas de carte.
Il a ta voix qui baisse d'un ton
juste avant de dire bonne nuit,
et mon cœur qui fait semblant de ne pas l'entendre pour que tu le redises.

Je l'appelle Velune.
Je crois qu'on vient d'y emménager.`,
  },
  {
    date: '3 mai 2023',
    time: '8:20',
    speaker: 'Quenda',
    type: 'Lettre de garde 🩺',
    title: 'Après la nuit',
    text: `Mon Tavrin,

Nuit difficile. Un monsieur très âgé qui appelait sa femme, partie depuis longtemps. Je suis restée un moment à lui tenir la main, et j'ai pensé qu'un jour, peut-être, quelqu'un tiendrait la nôtre.

Je rentre à pied. L'air sent le pain et l'herbe coupée. J'ai envie d'une douche brûlante, de mon lit, et de ta voix avant de dormir.

Je voulais juste te dire que tu es la première personne à qui j'ai envie de raconter mes nuits. Les bonnes comme les longues. Ça ne m'était jamais arrivé.

Appelle-moi à midi si tu peux. Je serai à moitié endormie, ne t'inquiète pas si je dis des bêtises.

Quenda`,
  },
  {
    date: '17 juillet 2023',
    time: '21:40',
    speaker: 'Tavrin',
    type: 'Lettre pour nous trois 🪁',
    title: 'La dame du cerf-volant',
    text: `Quenda,

Depuis samedi, Solvane dessine des cerfs-volants. Rouges, forcément. Il y en a un sur le frigo, un sur la porte de sa chambre, et un autre qu'elle m'a demandé de t'envoyer « par la poste, la vraie ».

Tu sais que j'avais peur de ce moment. Peur de trop en demander, à toi comme à elle. Peur de mal faire, surtout.
Et puis tu as grimpé sur ce banc avec ton bâton, concentrée comme pendant une garde, et tout est devenu simple.

Je ne te demande rien de plus que ce que tu veux donner. Mais je voulais que tu saches : il y a désormais, dans cet appartement, deux personnes qui guettent ton prochain train.

Le dessin part demain. Prépare un aimant.

Tavrin`,
  },
  {
    date: '9 septembre 2023',
    time: '18:30',
    speaker: 'Quenda',
    type: 'Petite liste ✏️',
    title: 'Ce que la distance m’apprend',
    text: `Tavrin,

J'ai fait une liste, parce que c'est ce que je fais quand j'ai le cœur en vrac.

Ce que la distance m'apprend :
— qu'un message de trois mots peut tenir chaud toute une journée ;
— qu'on peut partager un repas à trois cent cinquante kilomètres, à condition de manger la même chose ;
— que les quais de gare sont les endroits les plus tristes et les plus beaux du monde ;
— que je suis plus patiente que je ne le croyais ;
— que je le suis moins quand le train a du retard.

Ce que la distance ne m'apprendra jamais :
— à ne plus t'attendre.

Je t'embrasse fort. Vendredi, je prends le train de 17 h 35. Viens me chercher avec un croissant, même s'il est tard.

Quenda`,
  },
  {
    date: '24 décembre 2023',
    time: '23:50',
    speaker: 'Tavrin',
    type: 'Promesse 🎄',
    title: 'Une seule adresse',
    text: `Quenda,

Tu dors sur le canapé, Solvane aussi, la tête sur ton épaule. Le sapin clignote de travers parce que j'ai mal branché la guirlande et personne ne m'en voudra.

Ce soir, on a écrit au dos d'un ticket : « Un jour, une seule adresse. » Je veux l'écrire ici aussi, en entier, pour que ce ne soit pas seulement un ticket.

Je te promets de chercher avec toi la ville où l'on pourra vivre tous les trois sans que personne n'y perde ce qu'il aime. Je te promets de ne pas aller plus vite que Solvane. Je te promets de ne pas aller plus lentement que nous.

Et d'ici là, je te promets des trains, des lettres, des appels trop longs, et des tasses qui ne vont pas ensemble.

Joyeux Noël, mon amour.
Tavrin`,
  },
  {
    date: '17 janvier 2024',
    time: '0:12',
    speaker: 'Quenda',
    type: 'Merci 🎂',
    title: 'Trente-deux bougies',
    text: `Tavrin,

Tu as appelé à minuit pile, comme un gamin, et Solvane a chanté derrière toi en faisant semblant de dormir. Je ne sais pas comment vous avez fait pour qu'elle reste éveillée jusque-là, et je ne veux pas le savoir.

Trente-deux ans. Il y a deux ans, je pensais que les anniversaires étaient des jours comme les autres, avec un gâteau en plus. Celui-ci avait votre voix dedans.

Merci pour le carnet relié à la main. Merci d'avoir choisi un papier marbré bleu, en souvenir du premier message. Je vais y écrire les choses que je n'arrive pas à dire au téléphone.

Je t'aime. C'est la première chose que j'écris dedans.

Quenda`,
  },
  {
    date: '14 avril 2024',
    time: '22:05',
    speaker: 'Tavrin',
    type: 'Lettre du dimanche ☕',
    title: 'Les dimanches à distance',
    text: `Quenda,

Aujourd'hui on n'a rien fait, et c'était l'un des plus beaux dimanches depuis longtemps.

Toi sur ton canapé, moi sur le mien, le téléphone posé entre la théière et le pot de confiture. Tu lisais, je repeignais la chaise de Solvane en jaune. De temps en temps, l'un de nous disait « tu es là ? » et l'autre répondait « oui », et c'était toute la conversation.

Je crois que c'est ça que j'aime le plus avec toi : on n'a pas besoin de remplir les silences. Ils sont déjà pleins.

Bonne semaine, bon courage pour les gardes. Je t'envoie la photo de la chaise quand elle sera sèche.
Tavrin`,
  },
  {
    date: '10 août 2024',
    time: '21:17',
    speaker: 'Quenda',
    type: 'Carnet de voyage 🏕️',
    title: 'Crozon, avant d’oublier',
    text: `Tavrin,

Je note tout avant que le quotidien ne recouvre la semaine.

La tente qui penchait vers la gauche.
Le camping-gaz qui refusait de s'allumer, et toi qui lui parlais doucement comme à un animal.
La crique de l'Île Vierge, l'eau si froide qu'on a crié tous les deux.
Les phares, le soir : Kermorvan, Saint-Mathieu, le Minou. Tu avais fait un tableau pour les reconnaître à leurs éclats.
Le lever de soleil à Pen-Hir, tes cheveux pleins de sel, et ce silence où rien ne manquait.

On a dit qu'on reviendrait chaque été où ce serait possible. Je le note ici pour que ce soit vrai.

Quenda`,
  },
  {
    date: '2 septembre 2024',
    time: '23:30',
    speaker: 'Tavrin',
    type: 'Poème 🍂',
    title: 'Rentrée',
    text: `Demain, la rentrée.
Un cartable trop grand,
des chaussures neuves qui grincent,
et Solvane qui fait la fière.

Toi, demain, tu commences à six heures et demie.
Moi, je serai devant une grille d'école
avec un café et ton message dans la poche.

La vie reprend son pas ordinaire,
les trains reprennent leurs horaires,
et je reprends le compte à rebours
jusqu'au prochain vendredi soir.

Je ne me plains pas.
Il y a pire que d'attendre quelqu'un qu'on aime :
c'est de n'attendre personne.`,
  },
  {
    date: '22 avril 2025',
    time: '7:10',
    speaker: 'Quenda',
    type: 'Lettre d’anniversaire 💞',
    title: 'Deux ans de nous',
    text: `Mon amour,

Deux ans aujourd'hui. Je me suis réveillée avant le réveil, comme une enfant le matin de Noël.

En deux ans, on a pris je ne sais combien de trains, on s'est envoyé des milliers de messages, on a raté des correspondances, on a mangé des crêpes trop épaisses à chaque anniversaire, et on a construit sans bruit quelque chose qui tient debout.

Je voulais te dire merci. Merci de faire de la place dans ta vie sans rien bousculer. Merci de me laisser entrer doucement dans celle de Solvane. Merci pour les lettres, pour les dimanches, pour la patience.

Ce soir, crêpes. Épaisses, évidemment. C'est la tradition.

Je t'aime, aujourd'hui encore un peu plus qu'hier.
Quenda`,
  },
];
