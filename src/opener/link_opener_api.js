// Defines `opener` on the shell's page API object: page code's way to the opener commands.
(function () {
  'use strict';
  const api = window.__TAVREL__;
  if (api === undefined || api === null) return;
  const invoke = api.invoke;

  function withProgram(args, program) {
    if (program !== undefined) args.with = program;
    return args;
  }

  function openUrl(url, program) {
    return invoke('plugin:opener|open_url', withProgram({ url: url }, program)).then(function () {});
  }

  function openPath(path, program) {
    return invoke('plugin:opener|open_path', withProgram({ path: path }, program)).then(
      function () {});
  }

  function revealItemInDir(paths) {
    return invoke('plugin:opener|reveal_item_in_dir', {
      paths: typeof paths === 'string' ? [paths] : paths,
    });
  }

  Object.defineProperty(api, 'opener', {
    value: Object.freeze({
      openUrl: openUrl,
      openPath: openPath,
      revealItemInDir: revealItemInDir,
    }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
