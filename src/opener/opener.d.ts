// The link opener's part of the page API: `window.__TAVREL__.opener`, present in every page that
// has the page API object. Every function sends one request to the host; a refused or failed
// request rejects with the host's message text (a string), such as
// "Not allowed to open url HTTPS://example.com".

export interface OpenerApi {
  /**
   * Opens `url` with the user's default handler for its scheme, or with the program `withProgram`
   * when given (left out of the request when undefined). Resolves with nothing once the host has
   * answered.
   */
  openUrl(url: string, withProgram?: string | null): Promise<void>;
  /** Opens a file or folder, like openUrl. Resolves with nothing once the host has answered. */
  openPath(path: string, withProgram?: string | null): Promise<void>;
  /**
   * Shows the files selected in their folders in the file manager. A single path is sent as a
   * one-element list. Relative paths are taken from the program's current directory. Resolves
   * with the host's answer (null).
   */
  revealItemInDir(paths: string | string[]): Promise<null>;
}

declare global {
  /** The shell's page API object, `window.__TAVREL__`; the link opener adds `opener` to it. */
  interface TavrelPageApi {
    /** Read-only, not enumerable, not reconfigurable. */
    readonly opener: OpenerApi;
  }
}
