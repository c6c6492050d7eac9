/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_QV_WEBSITE_ORIGIN: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
