// English texts, by dotted key.
export default {
  app: {
    name: 'Vantaro',
  },
  settings: {
    language: 'Language',
    english: 'English',
    spanish: 'Spanish',
  },
};
