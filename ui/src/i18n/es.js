// Spanish texts: the same keys as the English table.
export default {
  app: {
    name: 'Vantaro',
  },
  settings: {
    language: 'Idioma',
    english: 'Inglés',
    spanish: 'Español',
  },
};
