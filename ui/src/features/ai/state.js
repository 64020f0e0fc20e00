// Fields of the AI assistant settings: the stored settings' defaults until
// the back end has answered.
import { registerState } from '../../store/store.js';

export function aiDefaults() {
  return {
    aiSettings: {
      provider: 'none',
      ollama_model: 'llama3',
      ollama_url: 'http://localhost:11434',
      openai_key: '',
      enabled: false,
    },
  };
}

registerState({ defaults: aiDefaults });
