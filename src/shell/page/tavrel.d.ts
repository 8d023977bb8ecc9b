// The page API that the desktop shell installs on every page of the service as
// `window.__TAVREL__` (top frame only). Every function sends one request to the host and returns a
// Promise; a refused or failed request rejects with the message text (a string), for example
// "Command plugin:window|set_title not allowed by ACL".

/** Lengths in logical pixels, with the same lengths in physical pixels (times `scaleFactor`). */
export interface Size {
  width: number;
  height: number;
  scaleFactor: number;
  physical: { width: number; height: number };
}

/** A position in logical pixels, with the same position in physical pixels. */
export interface Position {
  x: number;
  y: number;
  scaleFactor: number;
  physical: { x: number; y: number };
}

export interface Monitor {
  /** The output's model name as the display reports it; may be empty. */
  name: string;
  scaleFactor: number;
  position: Position;
  size: Size;
  /** The part of the monitor that windows may use (without panels and docks). */
  workArea: { position: Position; size: Size };
}

/** A host event as a listener receives it. */
export interface HostEvent<T = unknown> {
  event: string;
  /** The id of the listener being called. */
  id: number;
  payload: T;
}

/** Removes the listener; resolves once the host has forgotten it. */
export type Unlisten = () => Promise<null>;

/**
 * Where `emitTo` sends an event: a window or web view label, or one of these objects. Only
 * documents that listen to the event receive it.
 */
export type EventTarget =
  | string
  | { kind: "Any" }
  | { kind: "AnyLabel"; label: string }
  | { kind: "Window"; label: string }
  | { kind: "Webview"; label: string };

/** Payloads of the host events the shell sends to the page of the window concerned. */
export interface HostEventPayloads {
  /** The window's content area changed size. */
  "tavrel://resize": Size;
  /** The window moved (position of its top-left corner on the desktop). */
  "tavrel://move": Position;
  "tavrel://focus": null;
  "tavrel://blur": null;
  "tavrel://scale-change": { scaleFactor: number; size: Size };
  "tavrel://theme-changed": "light" | "dark";
  /** The user asked to close the window; the window then closes. */
  "tavrel://close-requested": null;
  /**
   * Files dragged onto the window. The host handles such drags itself: the page gets these events
   * and no drop event of its own. `position` is relative to the web view.
   */
  "tavrel://drag-enter": { paths: string[]; position: Position };
  "tavrel://drag-over": { position: Position };
  "tavrel://drag-drop": { paths: string[]; position: Position };
  "tavrel://drag-leave": null;
}

/** A page resource: its id, or a handle object carrying it as `rid`. */
export type ResourceRef = number | { rid: number };

export interface MenuHandle {
  rid: number;
  id: string;
  kind: string;
}

export interface TavrelPageApi {
  /**
   * Sends any command identifier (`plugin:<family>|<command>`) with its arguments (a JSON object).
   * Resolves with the command's value (null when it has none).
   */
  invoke<T = unknown>(identifier: string, args?: Record<string, unknown>): Promise<T>;

  app: {
    /** "Tavrel". */
    getName(): Promise<string>;
    /** "0.1.1". */
    getVersion(): Promise<string>;
    /** The application identifier, for example "com.tavrel.school". */
    getIdentifier(): Promise<string>;
    /** The version of the desktop shell itself. */
    getShellVersion(): Promise<string>;
    /** How the program was packaged: always null on Linux, where the shell does not package it. */
    getBundleType(): Promise<null>;
    supportsMultipleWindows(): Promise<boolean>;
    /** Registers an app-level listener for `event`; resolves with its id. */
    registerListener(event: string): Promise<number>;
    removeListener(event: string, id: number): Promise<null>;
  };

  event: {
    /**
     * Listens to `event` (letters, digits, "-", "/", ":" and "_"); resolves with a function that
     * removes the listener. Listeners end with the document.
     */
    listen<K extends keyof HostEventPayloads>(
      event: K,
      handler: (event: HostEvent<HostEventPayloads[K]>) => void,
    ): Promise<Unlisten>;
    listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten>;
    /** Like `listen`, but the listener is removed after its first call. */
    once<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<Unlisten>;
    /** Removes the listener with id `eventId` (the `id` a handler receives). */
    unlisten(event: string, eventId: number): Promise<null>;
    /** Sends `event` to every document that listens to it, this one included. */
    emit(event: string, payload?: unknown): Promise<null>;
    /** Sends `event` to the listening documents of the target only. */
    emitTo(target: EventTarget, event: string, payload?: unknown): Promise<null>;
  };

  /**
   * Queries about a window: the calling window, or the window with the given label. An unknown
   * label rejects with "window not found: <label>".
   */
  window: {
    title(label?: string): Promise<string>;
    /** The content area. */
    innerSize(label?: string): Promise<Size>;
    /** The window with its frame, where the window manager reports a frame. */
    outerSize(label?: string): Promise<Size>;
    innerPosition(label?: string): Promise<Position>;
    outerPosition(label?: string): Promise<Position>;
    scaleFactor(label?: string): Promise<number>;
    isFullscreen(label?: string): Promise<boolean>;
    isMinimized(label?: string): Promise<boolean>;
    isMaximized(label?: string): Promise<boolean>;
    isFocused(label?: string): Promise<boolean>;
    isDecorated(label?: string): Promise<boolean>;
    isResizable(label?: string): Promise<boolean>;
    isMaximizable(label?: string): Promise<boolean>;
    isMinimizable(label?: string): Promise<boolean>;
    isClosable(label?: string): Promise<boolean>;
    isVisible(label?: string): Promise<boolean>;
    isEnabled(label?: string): Promise<boolean>;
    isAlwaysOnTop(label?: string): Promise<boolean>;
    /** The monitor that holds most of the window, or null. */
    currentMonitor(label?: string): Promise<Monitor | null>;
    primaryMonitor(label?: string): Promise<Monitor | null>;
    availableMonitors(label?: string): Promise<Monitor[]>;
    /** The monitor containing the desktop point (logical pixels), or null. */
    monitorFromPoint(x: number, y: number, label?: string): Promise<Monitor | null>;
    /** The pointer's position on the desktop. */
    cursorPosition(label?: string): Promise<Position>;
    theme(label?: string): Promise<"light" | "dark">;
    /** Labels of every window, in the order they were created. */
    getAllWindows(): Promise<string[]>;
    /** Not supported on this platform: always rejects. */
    activityName(label?: string): Promise<never>;
    /** Not supported on this platform: always rejects. */
    sceneIdentifier(label?: string): Promise<never>;
    /** Maximises or restores the window, when it is resizable and maximisable. */
    toggleMaximize(label?: string): Promise<null>;
  };

  /** Each window holds one web view, labelled like the window. */
  webview: {
    getAllWebviews(): Promise<{ label: string; windowLabel: string }[]>;
    /** Position inside the window's content area. */
    position(label?: string): Promise<Position>;
    size(label?: string): Promise<Size>;
    /**
     * Developer tools are turned off in this program: always rejects with "developer tools are not
     * available in this program".
     */
    toggleDevtools(label?: string): Promise<never>;
  };

  // path, image, resources, menu
  path: {
    basename(path: string, ext?: string): Promise<string>;
    dirname(path: string): Promise<string>;
    extname(path: string): Promise<string>;
    isAbsolute(path: string): Promise<boolean>;
    normalize(path: string): Promise<string>;
    join(...paths: string[]): Promise<string>;
    resolve(...paths: string[]): Promise<string>;
    /** A path under one of the user's folders, named as the path family names them. */
    resolveDirectory(directory: string, path?: string): Promise<string>;
  };

  /** Images are page resources: the functions that make one resolve with its resource id. */
  image: {
    new(rgba: ArrayBuffer | ArrayBufferView | number[], width: number, height: number): Promise<number>;
    fromBytes(bytes: ArrayBuffer | ArrayBufferView | number[]): Promise<number>;
    fromPath(path: string): Promise<number>;
    rgba(rid: ResourceRef): Promise<Uint8Array>;
    size(rid: ResourceRef): Promise<{ width: number; height: number }>;
  };

  resources: {
    /** Drops a resource of this page. */
    close(rid: ResourceRef): Promise<null>;
  };

  menu: {
    new(options?: Record<string, unknown>): Promise<MenuHandle>;
    createDefault(): Promise<MenuHandle>;
    append(rid: ResourceRef, items: ResourceRef | ResourceRef[]): Promise<null>;
    prepend(rid: ResourceRef, items: ResourceRef | ResourceRef[]): Promise<null>;
    insert(rid: ResourceRef, items: ResourceRef | ResourceRef[], position: number): Promise<null>;
    remove(rid: ResourceRef, item: ResourceRef): Promise<null>;
    removeAt(rid: ResourceRef, position: number): Promise<MenuHandle | null>;
    items(rid: ResourceRef): Promise<MenuHandle[]>;
    get(rid: ResourceRef, id: string): Promise<MenuHandle | null>;
    popup(rid: ResourceRef, at?: { x: number; y: number } | null, window?: string): Promise<null>;
    setAsAppMenu(rid: ResourceRef): Promise<unknown>;
    setAsWindowMenu(rid: ResourceRef, window?: string): Promise<unknown>;
    setAsWindowsMenuForNSApp(rid: ResourceRef): Promise<unknown>;
    setAsHelpMenuForNSApp(rid: ResourceRef): Promise<unknown>;
    text(rid: ResourceRef): Promise<string>;
    setText(rid: ResourceRef, text: string): Promise<null>;
    isEnabled(rid: ResourceRef): Promise<boolean>;
    setEnabled(rid: ResourceRef, enabled: boolean): Promise<null>;
    isChecked(rid: ResourceRef): Promise<boolean>;
    setChecked(rid: ResourceRef, checked: boolean): Promise<null>;
    setAccelerator(rid: ResourceRef, accelerator: string | null): Promise<null>;
    setIcon(rid: ResourceRef, icon: ResourceRef | null): Promise<null>;
    /** Activated items arrive as "tavrel://menu-event" with the item's id as payload. */
    onEvent(handler: (event: HostEvent<string>) => void): Promise<Unlisten>;
  };
  // end path, image, resources, menu
}

declare global {
  interface Window {
    readonly __TAVREL__: TavrelPageApi;
  }
}
