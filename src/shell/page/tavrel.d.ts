// The page API that the desktop shell installs on every page of the service as
// `window.__TAVREL__` (top frame only). Every function sends one request to the host and returns a
// Promise; a refused or failed request rejects with the message text (a string), for example
// "Command plugin:window|set_title not allowed by ACL". The calls a page makes in one task travel
// to the host as one message, and the answers ready once the host has handled them all come back
// together in one message; a call answered later (one that runs off the main thread, such as an
// image decode) comes back on its own as soon as it is done, so no call waits for another. Each
// call is checked and answered on its own, and the order in which calls settle is not the order
// in which they were made.
//
// Bounds on one request, each refused with a message rather than sent or run:
// - the whole request, as JSON text, holds at most 33,554,432 bytes (32 MiB) of UTF-8; byte
//   arrays travel as arrays of numbers, up to four characters a byte;
// - arrays and objects nest at most 128 levels deep, the request object itself being the first
//   (so an argument value may nest 126 levels);
// - command identifiers, event names and app listener names hold at most 256 bytes;
// - no string (identifier, key, argument or payload) may hold a lone surrogate, which has no
//   UTF-8 form.
//
// Bounds on menus (menu.new, menu.setText, menu.append and the other inserts), each refused with a
// message and leaving the menu as it was:
// - an item's text and a menu's id hold at most 256 bytes of UTF-8;
// - a Menu or Submenu holds at most 256 items of its own, and at most 4,096 item places with those
//   of its submenus counted (a submenu in two places counts twice), and nests submenus at most 64
//   levels deep. A menu bar wider than its window is cut off at the window's edge.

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

/**
 * Streaming channels. A host command that streams its result answers with a channel id; the page
 * then reads the channel with `__TAVREL__.invoke("plugin:__channel__|fetch", { id })` until a
 * reply has `ended` set. Each fetch takes every chunk buffered since the previous one, oldest
 * first, and answers at once (with no chunks when nothing new has come). The reply that reports
 * the end removes the channel; fetching it again, fetching an id that another web view's page
 * owns, or fetching after the page has navigated rejects with "channel {id} not found". Channels
 * belong to the page that the command answered and end with it.
 */
export type ChannelChunk =
  | { type: "json"; value: unknown }
  /** Bytes travel as numbers from 0 to 255; `new Uint8Array(value)` makes them bytes again. */
  | { type: "bytes"; value: number[] };

/** What `plugin:__channel__|fetch` resolves with. */
export interface ChannelFetchReply {
  chunks: ChannelChunk[];
  /** Nothing follows these chunks. */
  ended: boolean;
}

// Types of the path, image, resources and menu groups.
/**
 * The folders of path.resolveDirectory. Audio, Desktop, Document, Download, Picture, Public,
 * Template and Video are the user's XDG folders; Cache, Config, Data (and LocalData), Runtime and
 * Home the XDG base folders; Font is "fonts" in the data folder; Executable is $XDG_BIN_HOME or
 * ~/.local/bin; Temp the temporary folder. AppConfig (and App), AppData (and AppLocalData) and
 * AppCache are the configuration, data and cache folders joined with the application identifier;
 * AppLog is "logs" in the application's data folder.
 */
export type DirectoryKind =
  | "Audio" | "Cache" | "Config" | "Data" | "LocalData" | "Desktop" | "Document" | "Download"
  | "Executable" | "Font" | "Home" | "Picture" | "Public" | "Runtime" | "Template" | "Video"
  | "Resource" | "App" | "AppConfig" | "AppData" | "AppLocalData" | "AppCache" | "AppLog"
  | "Temp";

/** The kinds of menu.new; MenuHandle.kind is one of them. */
export type MenuKind = "Menu" | "Submenu" | "MenuItem" | "Check" | "Icon" | "Predefined";

/** Items with an action of their own; "Separator" is a line between items. */
export type PredefinedMenuItem =
  | "Separator" | "Copy" | "Cut" | "Paste" | "SelectAll" | "Undo" | "Redo" | "Minimize"
  | "Maximize" | "Fullscreen" | "CloseWindow" | "Quit" | "About";

/**
 * What menu.new takes. `kind` decides which other keys apply; a key that does not apply fails the
 * call. Menu: items. Submenu: text (required), enabled, items. MenuItem: text (required), enabled,
 * accelerator. Check: those and checked. Icon: those and icon. Predefined: item (required), text
 * (its usual label by default), enabled, accelerator; a Separator takes none of these.
 */
export interface MenuOptions {
  kind: MenuKind;
  /** What menu events carry; generated when left out. */
  id?: string;
  text?: string;
  enabled?: boolean;
  checked?: boolean;
  /**
   * Modifiers and one key joined with "+": "CmdOrCtrl+S", "Shift+Alt+F4", "Ctrl+Plus". Ctrl,
   * Control, CmdOrCtrl and CommandOrControl are the Control key; Shift; Alt and Option; Super,
   * Cmd, Command and Meta the Super key. Keys: letters, digits, F1 to F24, punctuation, and names
   * such as Enter, Space, Tab, Escape, Delete, PageUp, Up, Plus.
   */
  accelerator?: string;
  /** An image resource. */
  icon?: ResourceRef;
  item?: PredefinedMenuItem;
  /** Items, submenus or predefined items to put in, in order. */
  items?: ResourceRef[];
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

  // The path, image, resources and menu groups.
  /**
   * Lexical POSIX paths: only the text is looked at, never the file system; "//" counts as "/".
   * basename("a/b/") = "b", basename("/") = "/", basename("") = ""; dirname("a//b") = "a",
   * dirname("a/") = ".", dirname("") = "."; extname("a.tar.gz") = ".gz", extname(".bashrc") = "";
   * normalize("a//b/../c/") = "a/c/", normalize("") = ".".
   */
  path: {
    /** The last component, trailing slashes ignored; `ext` is cut from its end when it ends so. */
    basename(path: string, ext?: string): Promise<string>;
    dirname(path: string): Promise<string>;
    /** The last component's extension with its dot, or "" when it has none. */
    extname(path: string): Promise<string>;
    isAbsolute(path: string): Promise<boolean>;
    /** Collapses slashes and resolves "." and ".." by the text alone, keeping a trailing slash. */
    normalize(path: string): Promise<string>;
    /** The non-empty parts joined with "/" and normalized ("." when there are none). */
    join(...paths: string[]): Promise<string>;
    /** An absolute path: the parts from the right until one is absolute, on the working directory. */
    resolve(...paths: string[]): Promise<string>;
    /**
     * The folder of `directory`, with `path` joined to it when given. See DirectoryKind; fails for
     * a user folder that is not set up, and for "Resource" (the program has no resource files).
     */
    resolveDirectory(directory: DirectoryKind, path?: string): Promise<string>;
  };

  /**
   * Images: RGBA, 8 bits per channel, rows top to bottom. They are resources of the page that made
   * them: the functions that make one resolve with its resource id. Decoding, reading files and
   * rgba() run off the window's thread, so the window and other calls go on meanwhile.
   *
   * Bounds, each refused with a message rather than run:
   * - decoded images have at most 67,108,864 pixels (8192 x 8192), as their headers declare them:
   *   "the image is too large: {w}x{h} pixels, at most 67108864 are decoded";
   * - only PNG, JPEG, GIF (its first image), BMP and ICO are decoded; other formats, vector images
   *   (SVG) among them, are refused ("... are not supported: only PNG, JPEG, GIF, BMP and ICO
   *   images are decoded"), since their decoding time or memory has no bound that the host can
   *   read beforehand. Draw an SVG on a canvas and pass its pixels to `new` instead;
   * - image files hold at most 67,108,864 bytes (64 MiB), refused before they are read;
   * - rgba() sends images of at most 2,097,152 pixels (2048 x 1024, 8 MiB, the most a request can
   *   carry to `new`): "the image is too large to send: {w}x{h} pixels, at most 2097152 are sent".
   */
  image: {
    /** From raw pixels: exactly width * height * 4 bytes; each side from 1 to 65535. */
    new(rgba: ArrayBuffer | ArrayBufferView | number[], width: number, height: number): Promise<number>;
    /** Decodes a PNG, JPEG, GIF, BMP or ICO image. */
    fromBytes(bytes: ArrayBuffer | ArrayBufferView | number[]): Promise<number>;
    /** Reads and decodes the image file at an absolute path (a regular file, no NUL in the path). */
    fromPath(path: string): Promise<number>;
    /** The pixels of an image of at most 2,097,152 pixels. */
    rgba(rid: ResourceRef): Promise<Uint8Array>;
    size(rid: ResourceRef): Promise<{ width: number; height: number }>;
  };

  /** A page's resources (images, menus, items) all go when it navigates away or its view closes. */
  resources: {
    /** Drops one resource of this page; rejects when the page holds no such id. */
    close(rid: ResourceRef): Promise<null>;
  };

  /**
   * Menus and their items are resources of the page that made them. A Menu is a menu bar or a
   * context menu and never goes inside another menu; a Submenu does; one item may be in several
   * menus. When the user activates an item (not a Submenu, not a Predefined item, which acts by
   * itself), the page gets the event "tavrel://menu-event" with the item's id as payload; a check
   * item has been flipped by then.
   */
  menu: {
    new(options: MenuOptions): Promise<MenuHandle>;
    /** A new menu bar: File, Edit, View, Window and Help with the usual predefined items. */
    createDefault(): Promise<MenuHandle>;
    /** Into a Menu or a Submenu: one item or a list, in order. */
    append(rid: ResourceRef, items: ResourceRef | ResourceRef[]): Promise<null>;
    prepend(rid: ResourceRef, items: ResourceRef | ResourceRef[]): Promise<null>;
    /** Before `position`, from 0 to the number of items. */
    insert(rid: ResourceRef, items: ResourceRef | ResourceRef[], position: number): Promise<null>;
    /** Removes the first occurrence of `item`. */
    remove(rid: ResourceRef, item: ResourceRef): Promise<null>;
    removeAt(rid: ResourceRef, position: number): Promise<MenuHandle>;
    items(rid: ResourceRef): Promise<MenuHandle[]>;
    /** The menu's own item with this id, or null. */
    get(rid: ResourceRef, id: string): Promise<MenuHandle | null>;
    /**
     * Shows a Menu or Submenu as a context menu over the page, at `at` (logical pixels from the
     * page's top left corner, as clientX and clientY) or at the pointer, in the calling window or
     * the window labelled `window`.
     */
    popup(rid: ResourceRef, at?: { x: number; y: number } | null, window?: string): Promise<null>;
    /** This platform has no application menu: the Menu becomes the menu bar of every window. */
    setAsAppMenu(rid: ResourceRef): Promise<null>;
    /**
     * Makes a Menu the menu bar above the page in the calling window (or the window labelled
     * `window`), in place of any earlier one. The bar stays while the menu exists: closing the
     * menu's resource, or the page going away, removes it.
     */
    setAsWindowMenu(rid: ResourceRef, window?: string): Promise<null>;
    /** Not supported on this platform: always rejects. */
    setAsWindowsMenuForNSApp(rid: ResourceRef): Promise<never>;
    /** Not supported on this platform: always rejects. */
    setAsHelpMenuForNSApp(rid: ResourceRef): Promise<never>;
    /** Items and submenus; a Menu and a Separator have no text. */
    text(rid: ResourceRef): Promise<string>;
    setText(rid: ResourceRef, text: string): Promise<null>;
    isEnabled(rid: ResourceRef): Promise<boolean>;
    setEnabled(rid: ResourceRef, enabled: boolean): Promise<null>;
    /** Check items only. */
    isChecked(rid: ResourceRef): Promise<boolean>;
    setChecked(rid: ResourceRef, checked: boolean): Promise<null>;
    /** Items other than submenus and separators; null removes the shortcut. */
    setAccelerator(rid: ResourceRef, accelerator: string | null): Promise<null>;
    /** Icon items only; null removes the icon. */
    setIcon(rid: ResourceRef, icon: ResourceRef | null): Promise<null>;
    /** Listens to "tavrel://menu-event"; the payload is the activated item's id. */
    onEvent(handler: (event: HostEvent<string>) => void): Promise<Unlisten>;
  };
}

declare global {
  interface Window {
    readonly __TAVREL__: TavrelPageApi;
  }
}
