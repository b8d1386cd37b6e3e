// The web host: the seam of platform/host.h in a browser page, compiled to
// WebAssembly. The page (web/page.js) gives each run an object, Module.page,
// that holds the canvas, the keys typed, the speaker and the downloads; the
// host calls it and waits on it through ASYNCIFY.
#pragma once

// Sets up the host before the program runs: the file mode mask, the record
// watch and the first picture.
void WebHostStart();
