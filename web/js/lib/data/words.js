// Messages that became stars of the constellation, seven from each of us.

export const CONSTELLATION_MOMENTS = [
  { date: '11 février 2023', time: '23:41', speaker: 'Tavrin', category: 'LE TOUT PREMIER', text: "Pardon pour ce roman, je voulais juste savoir si le papier marbré de l'atelier est fait maison. Et aussi, un peu, qui se cache derrière l'annonce.", x: 49, y: 10 },
  { date: '12 février 2023', time: '02:58', speaker: 'Quenda', category: 'LA NUIT BLANCHE', text: "Il est presque trois heures et je n'ai pas envie de dire bonne nuit. C'est bon signe ou c'est grave ?", x: 67, y: 14 },
  { date: '1 mars 2023', time: '19:12', speaker: 'Tavrin', category: 'LE BILLET', text: "J'ai pris le billet. Samedi, 8 h 04. Si tu changes d'avis, dis-le-moi avant que je n'achète des fleurs.", x: 81, y: 25 },
  { date: '5 mars 2023', time: '21:30', speaker: 'Quenda', category: 'LE RETOUR', text: "Ton train vient de partir et l'appartement est déjà trop grand. Tu as oublié ton écharpe. Je la garde en otage 🧣", x: 88, y: 41 },
  { date: '22 avril 2023', time: '23:05', speaker: 'Tavrin', category: 'NOTRE MOT', text: "Velune. C'est le nom que je donne à l'endroit où on est quand on se parle le soir. Ni chez toi, ni chez moi. Chez nous.", x: 86, y: 58 },
  { date: '3 mai 2023', time: '07:02', speaker: 'Quenda', category: 'LE MATIN', text: "Garde de nuit terminée. Le ciel est rose au-dessus du parking de l'hôpital et j'ai pensé à toi avant de penser au café ☕", x: 78, y: 74 },
  { date: '16 juillet 2023', time: '20:47', speaker: 'Tavrin', category: 'SOLVANE', text: "Solvane m'a demandé ce soir si « la dame du cerf-volant » reviendrait. J'ai dit oui. J'espère que j'ai eu raison.", x: 64, y: 85 },
  { date: '16 juillet 2023', time: '21:03', speaker: 'Quenda', category: 'LA RÉPONSE', text: "Tu as eu raison. Dis-lui que la dame du cerf-volant s'entraîne déjà à grimper aux arbres 🪁", x: 47, y: 89 },
  { date: '9 septembre 2023', time: '18:26', speaker: 'Quenda', category: 'LA DISTANCE', text: "Trois cent cinquante kilomètres, ce n'est rien. C'est juste une chanson et demie de plus que le trajet jusqu'au marché.", x: 31, y: 85 },
  { date: '24 décembre 2023', time: '23:59', speaker: 'Tavrin', category: 'LA PROMESSE', text: "Un jour, une seule adresse. Je l'écris ici aussi, pour que la constellation s'en souvienne.", x: 18, y: 75 },
  { date: '17 janvier 2024', time: '00:00', speaker: 'Tavrin', category: 'TON ANNIVERSAIRE', text: "Minuit pile. Joyeux anniversaire, toi qui rends les mardis supportables et les dimanches trop courts ✨", x: 11, y: 59 },
  { date: '14 avril 2024', time: '13:37', speaker: 'Quenda', category: 'LA FLEMME', text: "Programme de ce dimanche : ne rien faire, mais avec toi au téléphone. Proposition non négociable.", x: 10, y: 41 },
  { date: '9 août 2024', time: '06:12', speaker: 'Quenda', category: 'PEN-HIR', text: "Le soleil se lève sur la pointe, tu dors encore, tes cheveux sont pleins de sel. Je crois que c'est ça, être heureuse.", x: 17, y: 25 },
  { date: '3 septembre 2024', time: '08:15', speaker: 'Tavrin', category: 'MERCI', text: "Merci pour la carte glissée dans mon sac. Je l'ai lue dans le métro et j'ai souri comme un idiot jusqu'à Bastille.", x: 31, y: 14 },
];
