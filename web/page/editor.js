"use strict";
// The editor: a project of animations and their frames, edited here and kept
// in the browser; the core (QuenfrelCore, the same code as the command line's,
// compiled to WebAssembly) decodes the frames and writes the patch.
(function () {
  // Files past this are refused before they are read, so that one careless
  // choice can't take the tab's memory.
  const MOST_FILE_BYTES = 256 * 1024 * 1024;
  const HISTORY_STEPS = 200;
  const MERGE_MS = 1000; // nudges of one frame this close together are one step

  const $ = (id) => document.getElementById(id);
  let core = null;

  // ---- The project ---------------------------------------------------------
  // What undo and redo step through and what is kept across reloads. A frame
  // names its file by `path`, as the manifest of the zip does.
  function emptyProject() {
    return {
      name: "patch",
      options: { alphaThreshold: 128, bmpAlpha: false, keepBlack: false, keepWhite: false,
                 quantize: false, dither: false },
      animations: [],
      nextId: 1,
    };
  }
  let project = emptyProject();
  const selection = { animation: -1, frame: -1 };
  const view = { zoom: 3, background: "checker", colour: "#3c78b4", crosshair: true,
                 onionPrevious: true, onionNext: false, fps: 10 };
  const files = new Map(); // path -> Uint8Array, never changed once added
  const pictures = new Map(); // path -> the decoded window of its frame (see decodePicture)
  const arriving = new Set(); // paths of files read but not yet in the project
  let undoSteps = [];
  let redoSteps = [];
  let lastMerge = { key: null, time: 0 };

  const snapshot = () => JSON.stringify(project);
  const currentAnimation = () => project.animations[selection.animation] || null;
  const currentFrame = () => {
    const animation = currentAnimation();
    return animation ? animation.frames[selection.frame] || null : null;
  };

  // Every change to the project goes through here: one undo step (or, with a
  // merge key, one step for a run of like changes), then the page follows.
  function edit(change, mergeKey, redraw) {
    const before = snapshot();
    change();
    const after = snapshot();
    if (after === before) return;
    const now = performance.now();
    const merged = mergeKey && lastMerge.key === mergeKey && now - lastMerge.time < MERGE_MS;
    if (!merged) {
      undoSteps.push(before);
      if (undoSteps.length > HISTORY_STEPS) undoSteps.shift();
    }
    lastMerge = { key: mergeKey || null, time: now };
    redoSteps = [];
    changed(redraw);
  }

  // An edit whose change was made already, as a drag makes it.
  function commit(before) {
    if (snapshot() === before) return;
    undoSteps.push(before);
    if (undoSteps.length > HISTORY_STEPS) undoSteps.shift();
    redoSteps = [];
    lastMerge = { key: null, time: 0 };
    changed(centerMoved);
  }

  function stepHistory(from, to) {
    if (from.length === 0) return;
    to.push(snapshot());
    const options = JSON.stringify(project.options);
    project = JSON.parse(from.pop());
    lastMerge = { key: null, time: 0 };
    clampSelection();
    if (JSON.stringify(project.options) !== options) redecodeAll();
    changed();
  }
  const undo = () => stepHistory(undoSteps, redoSteps);
  const redo = () => stepHistory(redoSteps, undoSteps);

  function clampSelection() {
    const animations = project.animations;
    if (animations.length === 0) {
      selection.animation = -1;
    } else {
      selection.animation = Math.min(Math.max(selection.animation, 0), animations.length - 1);
    }
    const animation = currentAnimation();
    if (!animation || animation.frames.length === 0) {
      selection.frame = -1;
    } else {
      selection.frame = Math.min(Math.max(selection.frame, 0), animation.frames.length - 1);
    }
  }

  // `redraw`, when given, redraws only what the change touched.
  function changed(redraw) {
    stopPlaying();
    if (redraw) {
      redraw();
      $("undo").disabled = undoSteps.length === 0;
      $("redo").disabled = redoSteps.length === 0;
    } else {
      renderAll();
    }
    scheduleSave();
    scheduleCheck();
  }

  // ---- Messages --------------------------------------------------------------
  function say(text, kind) {
    const list = $("messages");
    const item = document.createElement("li");
    item.textContent = text;
    if (kind) item.className = kind;
    list.prepend(item);
    while (list.children.length > 40) list.lastChild.remove();
  }
  const sayError = (text) => say(text, "error");

  // ---- Names and numbers -----------------------------------------------------
  // The window's rule for a block number: a whole number, blanks around it fine.
  function parseBlock(text) {
    const trimmed = String(text).trim();
    if (!/^[+-]?\d+$/.test(trimmed)) return null;
    const value = Number(trimmed);
    return value >= -2147483648 && value <= 2147483647 ? value : null;
  }
  function parseCoordinate(text) {
    const trimmed = String(text).trim();
    if (!/^[+-]?\d+$/.test(trimmed)) return null;
    const value = Number(trimmed);
    return value >= -32768 && value <= 32767 ? value : null;
  }
  const wrap16 = (value) => ((((value + 32768) % 65536) + 65536) % 65536) - 32768;
  const naturalOrder = (a, b) => (a === b ? 0 : core.naturalLess(a, b) ? -1 : 1);
  const baseName = (path) => path.slice(path.lastIndexOf("/") + 1);
  const isPicture = (name) => /\.(bmp|png)$/i.test(name);
  function sizeText(bytes) {
    if (bytes >= 1 << 30) return (bytes / (1 << 30)).toFixed(1) + " GB";
    if (bytes >= 1 << 20) return (bytes / (1 << 20)).toFixed(1) + " MB";
    return Math.ceil(bytes / 1024) + " KB";
  }
  // A name safe as a folder in the zip and unique among the project's files.
  function framePath(folder, name) {
    const clean = (text) => text.replace(/[\\/:*?"<>|\x00-\x1f]/g, "_").replace(/^\.+/, "_");
    const dir = clean(folder) || "frames";
    let path = dir + "/" + clean(name);
    const dot = path.lastIndexOf(".");
    const stem = dot > dir.length ? path.slice(0, dot) : path;
    const extension = dot > dir.length ? path.slice(dot) : "";
    for (let n = 2; files.has(path) || pathInUse(path); ++n) path = stem + "-" + n + extension;
    return path;
  }
  function pathInUse(path) {
    return project.animations.some((a) => a.frames.some((f) => f.path === path));
  }

  // ---- Frames' pictures ------------------------------------------------------
  // A frame's picture as the patch will show it, decoded by the core: only the
  // part that a run can reach around the frame's center is held (the window),
  // so a huge picture costs no more than the command line's build.
  function decodeOptions() {
    return project.options;
  }
  function optionsKey() {
    const o = project.options;
    return [o.alphaThreshold, o.bmpAlpha, o.keepBlack, o.keepWhite].join(",");
  }

  async function decodePicture(path, center) {
    const bytes = files.get(path);
    const decoded = core.decodeFrame(baseName(path), bytes, decodeOptions(), center || null);
    if (decoded.error) return decoded;
    const picture = {
      width: decoded.width, height: decoded.height,
      left: decoded.left, top: decoded.top,
      windowWidth: decoded.windowWidth, windowHeight: decoded.windowHeight,
      centerX: decoded.centerX, centerY: decoded.centerY,
      notes: decoded.notes, key: optionsKey(), bitmap: null,
    };
    picture.windowed = picture.windowWidth < picture.width || picture.windowHeight < picture.height;
    if (picture.windowWidth > 0 && picture.windowHeight > 0) {
      const image = new ImageData(new Uint8ClampedArray(decoded.pixels.buffer),
                                  picture.windowWidth, picture.windowHeight);
      picture.bitmap = await createImageBitmap(image);
    }
    return picture;
  }

  function keepPicture(path, picture) {
    const old = pictures.get(path);
    if (old && old.bitmap && old.bitmap !== picture.bitmap) old.bitmap.close();
    pictures.set(path, picture);
  }

  // Pictures decoded in turns, so the page stays alive while many are read.
  let decodeRound = 0;
  async function redecodeAll() {
    const round = ++decodeRound;
    const frames = [];
    for (const animation of project.animations) for (const frame of animation.frames) frames.push(frame);
    let turn = performance.now();
    for (const frame of frames) {
      if (round !== decodeRound) return;
      const held = pictures.get(frame.path);
      if (held && held.key === optionsKey() && !needsWindow(frame, held)) continue;
      if (!files.has(frame.path)) continue;
      const picture = await decodePicture(frame.path, frame.center);
      if (round !== decodeRound) return;
      if (!picture.error) keepPicture(frame.path, picture);
      if (performance.now() - turn > 40) {
        draw();
        await new Promise((resolve) => setTimeout(resolve, 0));
        turn = performance.now();
      }
    }
    draw();
    renderFrameList();
  }

  // A windowed picture is decoded again once its center has left the middle
  // of the window, so that what is shown is what the patch holds.
  function needsWindow(frame, picture) {
    if (!picture.windowed) return false;
    return frame.center.x !== picture.centerX || frame.center.y !== picture.centerY;
  }
  let windowTimer = 0;
  function refreshWindow(frame) {
    const picture = pictures.get(frame.path);
    if (!picture || !needsWindow(frame, picture)) return;
    clearTimeout(windowTimer);
    windowTimer = setTimeout(async () => {
      const again = await decodePicture(frame.path, frame.center);
      if (!again.error) keepPicture(frame.path, again);
      draw();
    }, 150);
  }

  // ---- Adding frames ----------------------------------------------------------
  // `entries`: [{name, path (relative, for the order), file (a File) or bytes}].
  async function addFrames(entries) {
    entries = entries.filter((entry) => {
      if (isPicture(entry.name)) return true;
      sayError(entry.name + ": not a .bmp or .png file; left out");
      return false;
    });
    if (entries.length === 0) return;
    entries.sort((a, b) => naturalOrder(a.path || a.name, b.path || b.name));
    const added = [];
    let turn = performance.now();
    for (const entry of entries) {
      const bytes = await readBytes(entry);
      if (!bytes) continue;
      const folder = currentAnimation() ? currentAnimation().name : entryFolder(entry);
      const path = framePath(folder, entry.name);
      files.set(path, bytes);
      arriving.add(path);
      const picture = await decodePicture(path, null);
      if (picture.error) {
        files.delete(path);
        arriving.delete(path);
        sayError(picture.error.replace(baseName(path), entry.path || entry.name));
        continue;
      }
      keepPicture(path, picture);
      added.push({ path, center: { x: picture.centerX, y: picture.centerY } });
      if (performance.now() - turn > 100) {
        say("Reading frames: " + added.length + " of " + entries.length);
        await new Promise((resolve) => setTimeout(resolve, 0));
        turn = performance.now();
      }
    }
    if (added.length === 0) return;
    await storeFiles(added.map((frame) => frame.path));
    for (const frame of added) arriving.delete(frame.path);
    edit(() => {
      if (!currentAnimation()) {
        project.animations.push(newAnimation(entryFolder(entries[0]) || "Animation", 0));
        selection.animation = project.animations.length - 1;
      }
      const animation = currentAnimation();
      for (const frame of added) animation.frames.push({ id: project.nextId++, ...frame });
      selection.frame = animation.frames.length - added.length;
    });
    say("Added " + added.length + (added.length === 1 ? " frame" : " frames") + " to " +
        currentAnimation().name);
  }

  function entryFolder(entry) {
    const path = entry.path || "";
    const parts = path.split("/").filter(Boolean);
    return parts.length > 1 ? parts[parts.length - 2] : "";
  }

  async function readBytes(entry) {
    if (entry.bytes) return entry.bytes;
    const size = entry.file.size;
    if (size > MOST_FILE_BYTES) {
      sayError((entry.path || entry.name) + ": the file is " + sizeText(size) +
               "; the editor reads files of at most " + sizeText(MOST_FILE_BYTES));
      return null;
    }
    try {
      return new Uint8Array(await entry.file.arrayBuffer());
    } catch (error) {
      sayError((entry.path || entry.name) + ": can't be read (" + error.message + ")");
      return null;
    }
  }

  function newAnimation(name, block) {
    return { id: project.nextId++, name, block, frames: [] };
  }

  // ---- Opening patches, manifests and zips -----------------------------------
  async function openEntries(entries) {
    const patches = entries.filter((e) => /\.uop$/i.test(e.name));
    const manifests = entries.filter((e) => /\.json$/i.test(e.name));
    const zips = entries.filter((e) => /\.zip$/i.test(e.name));
    if (patches.length + manifests.length + zips.length === 0) return addFrames(entries);
    if (patches.length + manifests.length + zips.length > 1) {
      sayError("Open one patch, one manifest (with its frames) or one zip at a time");
      return;
    }
    if (patches.length) return openPatch(patches[0]);
    if (zips.length) return openZip(zips[0]);
    return openManifest(manifests[0], entries.filter((e) => e !== manifests[0]));
  }

  async function openPatch(entry) {
    const bytes = await readBytes(entry);
    if (!bytes) return;
    const read = core.readPatch(entry.name, bytes);
    if (read.error) {
      sayError(read.error);
      return;
    }
    const opened = { animations: [] };
    read.animations.forEach((animation, a) => {
      const name = "entry" + String(a + 1).padStart(2, "0");
      opened.animations.push({
        name, block: animation.block,
        frames: animation.frames.map((frame, f) => ({
          path: name + "/frame" + String(f + 1).padStart(3, "0") + ".png",
          bytes: frame.png, center: { x: frame.centerX, y: frame.centerY },
        })),
      });
    });
    if (read.warnings) read.warnings.split("\n").filter(Boolean).forEach((line) => say(line));
    await replaceProject(entry.name.replace(/\.uop$/i, ""), opened, entry.name);
  }

  async function openZip(entry) {
    const bytes = await readBytes(entry);
    if (!bytes) return;
    let unzipped;
    try {
      unzipped = fflate.unzipSync(bytes);
    } catch (error) {
      sayError(entry.name + ": not a zip file that can be read (" + error.message + ")");
      return;
    }
    const names = Object.keys(unzipped).filter((n) => /(^|\/)manifest\.json$/i.test(n));
    if (names.length === 0) {
      sayError(entry.name + ": holds no manifest.json");
      return;
    }
    names.sort((a, b) => a.split("/").length - b.split("/").length);
    const manifestName = names[0];
    const folder = manifestName.slice(0, manifestName.length - "manifest.json".length);
    const others = Object.keys(unzipped).filter((n) => n !== manifestName && n.startsWith(folder))
      .map((n) => ({ name: baseName(n), path: n.slice(folder.length), bytes: unzipped[n] }));
    await openManifest({ name: entry.name + ": " + manifestName, path: "manifest.json",
                         bytes: unzipped[manifestName] }, others, entry.name.replace(/\.zip$/i, ""));
  }

  // A manifest as `quenfrel build --manifest` reads it, its frame files among
  // `others` by their path from the manifest's folder (or, picked one by one,
  // by their name).
  async function openManifest(entry, others, projectName) {
    const bytes = await readBytes(entry);
    if (!bytes) return;
    const where = entry.name;
    let manifest;
    try {
      manifest = JSON.parse(new TextDecoder("utf-8", { fatal: true }).decode(bytes));
    } catch (error) {
      sayError(where + ": not a manifest (" + error.message + ")");
      return;
    }
    const root = (entry.path || entry.name).split("/").slice(0, -1).join("/");
    const relative = (other) => {
      const path = other.path || other.name;
      return root && path.startsWith(root + "/") ? path.slice(root.length + 1) : path;
    };
    const byPath = new Map(others.map((other) => [normalise(relative(other)), other]));
    const byName = new Map(others.map((other) => [other.name, other]));
    const fail = (text) => { throw new Error(where + ": " + text); };
    const opened = { animations: [] };
    try {
      if (!manifest || !Array.isArray(manifest.animations)) fail("expected an object with \"animations\"");
      manifest.animations.forEach((animation, a) => {
        const label = "animations[" + a + "]";
        if (typeof animation.name !== "string") fail(label + ".name must be a string");
        if (!Number.isInteger(animation.block)) fail(label + ".block must be a whole number");
        let frames = animation.frames;
        if (typeof frames === "string") {
          const folder = normalise(frames).replace(/\/$/, "");
          frames = [...byPath.keys()]
            .filter((p) => p.startsWith(folder + "/") && !p.slice(folder.length + 1).includes("/") &&
                           isPicture(p) && !baseName(p).startsWith("."))
            .sort(naturalOrder).map((file) => ({ file }));
          if (frames.length === 0) fail(label + ".frames: the folder \"" + animation.frames + "\" has no frames among the files given");
        }
        if (!Array.isArray(frames)) fail(label + ".frames must be a list or a folder's name");
        opened.animations.push({
          name: animation.name, block: animation.block,
          frames: frames.map((frame, f) => {
            const at = label + ".frames[" + f + "]";
            if (!frame || typeof frame.file !== "string") fail(at + ".file must be a string");
            const found = byPath.get(normalise(frame.file)) || byName.get(baseName(frame.file));
            if (!found) fail(at + ".file: \"" + frame.file + "\" is not among the files given; pick or drop it with the manifest");
            return { path: normalise(frame.file), entry: found,
                     center: frame.center || animation.center || null,
                     anchor: frame.anchor || (frame.center ? null : animation.anchor) || null };
          }),
        });
      });
    } catch (error) {
      sayError(error.message);
      return;
    }
    for (const animation of opened.animations) {
      for (const frame of animation.frames) {
        frame.bytes = await readBytes(frame.entry);
        if (!frame.bytes) return;
        delete frame.entry;
      }
    }
    await replaceProject(projectName || (entry.path || entry.name).split("/").slice(-2, -1)[0] || "patch",
                         opened, where);
  }
  const normalise = (path) => path.replace(/\\/g, "/").replace(/^(\.\/)+/, "").replace(/\/\.\//g, "/");

  // Decodes every frame first: the project is replaced only when all of them can be read.
  async function replaceProject(name, opened, where) {
    const decoded = [];
    const staged = new Map();
    for (const animation of opened.animations) {
      for (const frame of animation.frames) {
        // A name the history still uses keeps its bytes: the new file takes another.
        if (files.has(frame.path) || staged.has(frame.path)) {
          const slash = frame.path.lastIndexOf("/");
          frame.path = framePath(slash > 0 ? frame.path.slice(0, slash) : "", baseName(frame.path));
          while (staged.has(frame.path)) frame.path = framePath(frame.path.slice(0, frame.path.lastIndexOf("/")), "_" + baseName(frame.path));
        }
        staged.set(frame.path, frame.bytes);
      }
    }
    const held = new Map(files);
    for (const [path, bytes] of staged) {
      files.set(path, bytes);
      arriving.add(path);
    }
    const restore = () => {
      files.clear();
      for (const [path, bytes] of held) files.set(path, bytes);
      for (const path of staged.keys()) arriving.delete(path);
    };
    for (const animation of opened.animations) {
      for (const frame of animation.frames) {
        const picture = await decodePicture(frame.path, frame.center);
        if (picture.error) {
          restore();
          sayError(where + ": " + picture.error);
          return;
        }
        if (!frame.center && frame.anchor) {
          const anchored = core.anchorCenter(frame.anchor, picture.width, picture.height);
          if (anchored.error) {
            restore();
            sayError(where + ": " + frame.path + ": anchor " + anchored.error);
            return;
          }
          frame.center = { x: anchored.x, y: anchored.y };
        }
        if (!frame.center) frame.center = { x: picture.centerX, y: picture.centerY };
        decoded.push([frame.path, picture]);
      }
    }
    for (const [path, picture] of decoded) keepPicture(path, picture);
    await storeFiles([...staged.keys()]);
    for (const path of staged.keys()) arriving.delete(path);
    edit(() => {
      project.name = name;
      project.animations = opened.animations.map((animation) => ({
        id: project.nextId++, name: animation.name, block: animation.block,
        frames: animation.frames.map((frame) => ({ id: project.nextId++, path: frame.path,
                                                   center: { x: frame.center.x, y: frame.center.y } })),
      }));
      selection.animation = project.animations.length ? 0 : -1;
      selection.frame = 0;
      clampSelection();
    });
    redecodeAll();
    say("Opened " + where + ": " + opened.animations.length +
        (opened.animations.length === 1 ? " animation" : " animations"));
  }

  // ---- Create Patch and the zip -----------------------------------------------
  function buildRequest(animations) {
    return {
      options: project.options,
      animations: animations.map((animation) => ({
        name: animation.name, block: animation.block,
        frames: animation.frames.map((frame) => ({ file: frame.path, center: frame.center })),
      })),
    };
  }
  const bytesOf = (path) => files.get(path);

  function download(name, bytes, type) {
    const link = document.createElement("a");
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }
  const fileName = () => (project.name.trim() || "patch").replace(/[\\/:*?"<>|\x00-\x1f]/g, "_");

  function createPatch() {
    if (project.animations.every((animation) => animation.frames.length === 0)) {
      sayError("Nothing to write: add frames to an animation first");
      return;
    }
    const built = core.buildPatch(buildRequest(project.animations), bytesOf);
    if (built.error) {
      sayError("Create Patch: " + built.error);
      return;
    }
    download(fileName() + ".uop", built.bytes, "application/octet-stream");
    const written = project.animations.filter((a) => a.frames.length > 0);
    say("Wrote " + fileName() + ".uop: " + built.bytes.length + " bytes, " + written.map((a, i) =>
      a.name + " (" + a.block + "): " + a.frames.length + (a.frames.length === 1 ? " frame, " : " frames, ") +
      built.colours[i] + (built.colours[i] === 1 ? " colour" : " colours")).join("; "));
  }

  function manifestText() {
    return JSON.stringify({
      animations: project.animations.map((animation) => ({
        name: animation.name, block: animation.block,
        frames: animation.frames.map((frame) => ({ file: frame.path, center: frame.center })),
      })),
    }, null, 2) + "\n";
  }

  function buildOptionsText() {
    const o = project.options;
    return [o.alphaThreshold !== 128 ? "--alpha-threshold " + o.alphaThreshold : "",
            o.bmpAlpha ? "--alpha" : "", o.keepBlack ? "--keep-black" : "",
            o.keepWhite ? "--keep-white" : "", o.dither ? "--dither" : o.quantize ? "--quantize" : ""]
      .filter(Boolean).join(" ");
  }

  function downloadZip() {
    const entries = { "manifest.json": fflate.strToU8(manifestText()) };
    for (const animation of project.animations)
      for (const frame of animation.frames) entries[frame.path] = files.get(frame.path);
    const zipped = fflate.zipSync(entries, { level: 6, mtime: new Date(2000, 0, 1) });
    download(fileName() + ".zip", zipped, "application/zip");
    const options = buildOptionsText();
    say("Downloaded " + fileName() + ".zip; unzipped, `quenfrel build -o " + fileName() +
        ".uop --manifest manifest.json" + (options ? " " + options : "") + "` writes the same patch");
  }

  // ---- Warnings -------------------------------------------------------------------
  // Each animation is built as Create Patch would build it, a while after it
  // changed, and its warnings are put beside the frames they name.
  const checked = new Map(); // animation id -> {key, frameNotes: Map path -> [lines], notes: [lines]}
  let checkTimer = 0;
  function scheduleCheck() {
    clearTimeout(checkTimer);
    checkTimer = setTimeout(checkAnimations, 400);
  }
  function checkAnimations() {
    for (const animation of project.animations) {
      const key = JSON.stringify([animation.name, animation.frames, project.options]);
      const held = checked.get(animation.id);
      if (held && held.key === key) continue;
      const result = { key, frameNotes: new Map(), notes: [] };
      if (animation.frames.length > 0) {
        const built = core.buildPatch(buildRequest([animation]), bytesOf);
        const lines = (built.warnings || "").split("\n").filter(Boolean);
        if (built.error) lines.push(built.error);
        const paths = new Set(animation.frames.map((frame) => frame.path));
        // The frames that met the full palette, with how many of their pixels did.
        const misses = built.paletteMisses && built.paletteMisses[0];
        if (misses) {
          animation.frames.forEach((frame, i) => {
            if (misses[i] > 0) lines.push(frame.path + ": " + misses[i] +
              (misses[i] === 1 ? " pixel" : " pixels") +
              " found the palette full and took its first colour");
          });
        }
        for (const line of lines) {
          const colon = line.indexOf(": ");
          const path = colon > 0 ? line.slice(0, colon) : "";
          if (paths.has(path)) {
            if (!result.frameNotes.has(path)) result.frameNotes.set(path, []);
            result.frameNotes.get(path).push(line.slice(colon + 2));
          } else {
            // Told for the animation, and beside each frame it names.
            const told = line.replace(/^animation [^:]*: /, "");
            result.notes.push(told);
            for (const named of paths) {
              if (!told.includes(" " + named + " (") && !told.includes(" " + named + ";") &&
                  !told.includes(" " + named + ",")) continue;
              if (!result.frameNotes.has(named)) result.frameNotes.set(named, []);
              result.frameNotes.get(named).push(told);
            }
          }
        }
      }
      checked.set(animation.id, result);
    }
    renderFrameList();
  }

  // ---- Drawing ---------------------------------------------------------------------
  const stage = $("stage");
  const context = stage.getContext("2d");
  let checker = null;

  function origin() {
    return [Math.floor(stage.width / 2), Math.floor(stage.height / 2)];
  }

  function drawBackground() {
    context.globalAlpha = 1;
    if (view.background === "checker") {
      if (!checker) {
        const tile = document.createElement("canvas");
        tile.width = tile.height = 16;
        const t = tile.getContext("2d");
        t.fillStyle = "#ffffff";
        t.fillRect(0, 0, 16, 16);
        t.fillStyle = "#c8ccd2";
        t.fillRect(0, 0, 8, 8);
        t.fillRect(8, 8, 8, 8);
        checker = context.createPattern(tile, "repeat");
      }
      context.fillStyle = checker;
    } else {
      context.fillStyle = view.background === "white" ? "#ffffff"
        : view.background === "black" ? "#000000" : view.colour;
    }
    context.fillRect(0, 0, stage.width, stage.height);
  }

  // The frame's picture placed so that its center pixel covers the crosshair's.
  function drawFrame(frame, alpha) {
    const picture = frame && pictures.get(frame.path);
    if (!picture || !picture.bitmap) return;
    const zoom = view.zoom;
    const [x0, y0] = origin();
    const x = x0 + (picture.left - frame.center.x) * zoom;
    const y = y0 + (picture.top - picture.height - frame.center.y) * zoom;
    context.globalAlpha = alpha;
    context.drawImage(picture.bitmap, x, y, picture.windowWidth * zoom, picture.windowHeight * zoom);
  }

  // Two lines through the middle of the center pixel that stop short of it,
  // so the pixel itself stays in sight.
  function drawCrosshair() {
    if (!view.crosshair) return;
    const zoom = view.zoom;
    const [x0, y0] = origin();
    const middleX = x0 + Math.floor(zoom / 2);
    const middleY = y0 + Math.floor(zoom / 2);
    context.globalAlpha = 1;
    context.fillStyle = "#ff00ff";
    context.fillRect(middleX, 0, 1, y0 - 1);
    context.fillRect(middleX, y0 + zoom + 1, 1, stage.height - y0 - zoom - 1);
    context.fillRect(0, middleY, x0 - 1, 1);
    context.fillRect(x0 + zoom + 1, middleY, stage.width - x0 - zoom - 1, 1);
  }

  function draw() {
    context.imageSmoothingEnabled = false;
    drawBackground();
    const animation = currentAnimation();
    const frame = currentFrame();
    if (animation && frame && !playing) {
      const count = animation.frames.length;
      if (view.onionPrevious && count > 1) drawFrame(animation.frames[(selection.frame + count - 1) % count], 0.3);
      if (view.onionNext && count > 2) drawFrame(animation.frames[(selection.frame + 1) % count], 0.3);
    }
    drawFrame(frame, 1);
    context.globalAlpha = 1;
    drawCrosshair();
    showFrameFields();
  }

  function showFrameFields() {
    const frame = currentFrame();
    const x = $("center-x");
    const y = $("center-y");
    if (document.activeElement !== x) x.value = frame ? frame.center.x : "";
    if (document.activeElement !== y) y.value = frame ? frame.center.y : "";
    const picture = frame && pictures.get(frame.path);
    $("frame-facts").textContent = frame
      ? baseName(frame.path) + (picture ? " · " + picture.width + " × " + picture.height : "") +
        " · frame " + (selection.frame + 1) + " of " + currentAnimation().frames.length
      : "";
  }

  // ---- Lists -----------------------------------------------------------------------
  function renderAll() {
    renderAnimationList();
    renderFrameList();
    const animation = currentAnimation();
    const name = $("animation-name");
    const block = $("animation-block");
    name.disabled = block.disabled = !animation;
    if (document.activeElement !== name) name.value = animation ? animation.name : "";
    if (document.activeElement !== block) block.value = animation ? String(animation.block) : "";
    $("animation-problem").textContent = "";
    $("patch-name").value = project.name;
    const o = project.options;
    $("alpha-threshold").value = o.alphaThreshold;
    $("bmp-alpha").checked = o.bmpAlpha;
    $("keep-black").checked = o.keepBlack;
    $("keep-white").checked = o.keepWhite;
    $("quantize").checked = o.quantize;
    $("dither").checked = o.dither;
    $("undo").disabled = undoSteps.length === 0;
    $("redo").disabled = redoSteps.length === 0;
    draw();
  }

  function renderAnimationList() {
    const list = $("animation-list");
    list.replaceChildren(...project.animations.map((animation, index) => {
      const item = document.createElement("li");
      item.dataset.index = index;
      item.className = index === selection.animation ? "selected" : "";
      item.append(animation.name + " ");
      const count = document.createElement("span");
      count.className = "count";
      count.textContent = "block " + animation.block + " · " + animation.frames.length +
        (animation.frames.length === 1 ? " frame" : " frames");
      item.append(count);
      return item;
    }));
  }

  function frameItem(frame, index, notes) {
    const item = document.createElement("li");
    item.dataset.index = index;
    if (index === selection.frame) item.className = "selected";
    const count = document.createElement("span");
    count.className = "count";
    count.textContent = " (" + frame.center.x + ", " + frame.center.y + ")";
    item.append(index + 1 + ". " + baseName(frame.path), count);
    for (const line of (notes && notes.get(frame.path)) || []) {
      const note = document.createElement("span");
      note.className = "note";
      note.textContent = line;
      item.append(note);
    }
    return item;
  }

  function renderFrameList() {
    const animation = currentAnimation();
    const result = animation && checked.get(animation.id);
    const notes = result && result.frameNotes;
    $("frame-list").replaceChildren(...(animation ? animation.frames.map((f, i) => frameItem(f, i, notes)) : []));
    $("animation-warnings").replaceChildren(...((result && result.notes) || []).map((line) => {
      const item = document.createElement("li");
      item.textContent = line;
      return item;
    }));
    const selected = $("frame-list").querySelector("li.selected");
    if (selected) selected.scrollIntoView({ block: "nearest" });
  }

  // A center change redraws the frame and its own line, not the whole list.
  function centerMoved() {
    const frame = currentFrame();
    const item = $("frame-list").children[selection.frame];
    if (frame && item) {
      const animation = currentAnimation();
      const result = checked.get(animation.id);
      item.replaceWith(frameItem(frame, selection.frame, result && result.frameNotes));
    }
    draw();
  }

  function select(animationIndex, frameIndex, keepPlaying) {
    if (!keepPlaying) stopPlaying();
    if (animationIndex !== selection.animation) {
      selection.animation = animationIndex;
      selection.frame = frameIndex;
      clampSelection();
      renderAll();
    } else {
      const list = $("frame-list");
      const old = list.children[selection.frame];
      selection.frame = frameIndex;
      clampSelection();
      if (old) old.classList.remove("selected");
      const now = list.children[selection.frame];
      if (now) {
        now.classList.add("selected");
        now.scrollIntoView({ block: "nearest" });
      }
      draw();
    }
    scheduleSave();
  }

  // ---- Editing -----------------------------------------------------------------------
  function nudge(dx, dy) {
    const frame = currentFrame();
    if (!frame) return;
    edit(() => {
      frame.center.x = wrap16(frame.center.x + dx);
      frame.center.y = wrap16(frame.center.y + dy);
    }, "nudge:" + frame.id, centerMoved);
    refreshWindow(frame);
  }

  function setCenter(frame, x, y) {
    frame.center = { x, y };
  }

  function moveItem(list, from, to) {
    if (to < 0 || to >= list.length || to === from) return false;
    const [item] = list.splice(from, 1);
    list.splice(to, 0, item);
    return true;
  }

  function moveFrame(from, to) {
    const animation = currentAnimation();
    if (!animation) return;
    edit(() => {
      if (moveItem(animation.frames, from, to)) selection.frame = to;
    });
  }

  function moveAnimation(from, to) {
    edit(() => {
      if (moveItem(project.animations, from, to)) selection.animation = to;
    });
  }

  function removeFrame() {
    const animation = currentAnimation();
    if (!currentFrame()) return;
    edit(() => {
      animation.frames.splice(selection.frame, 1);
      clampSelection();
    });
  }

  function removeAnimation() {
    if (!currentAnimation()) return;
    edit(() => {
      project.animations.splice(selection.animation, 1);
      clampSelection();
    });
  }

  function addAnimation() {
    edit(() => {
      const numbers = project.animations.map((a) => a.block);
      const block = numbers.length ? Math.max(...numbers) + 1 : 0;
      project.animations.push(newAnimation("Animation " + (project.animations.length + 1), block));
      selection.animation = project.animations.length - 1;
      selection.frame = -1;
    });
    $("animation-name").focus();
    $("animation-name").select();
  }

  function applyAnchor(all) {
    const animation = currentAnimation();
    const frame = currentFrame();
    if (!frame) return;
    const text = $("anchor").value || $("anchor-text").value.trim();
    const frames = all ? animation.frames : [frame];
    const centers = [];
    for (const each of frames) {
      const picture = pictures.get(each.path);
      if (!picture) {
        sayError(baseName(each.path) + ": its picture is not read yet; try again in a moment");
        return;
      }
      const center = core.anchorCenter(text, picture.width, picture.height);
      if (center.error) {
        sayError("Anchor " + center.error);
        return;
      }
      centers.push(center);
    }
    edit(() => frames.forEach((each, i) => setCenter(each, centers[i].x, centers[i].y)));
    frames.forEach(refreshWindow);
  }

  // ---- Playing ---------------------------------------------------------------------
  let playing = null;
  function play() {
    const animation = currentAnimation();
    if (playing || !animation || animation.frames.length === 0) return stopPlaying();
    $("play").textContent = "Stop";
    playing = { timer: 0 };
    const tick = () => {
      const count = currentAnimation() ? currentAnimation().frames.length : 0;
      if (!playing || count === 0) return stopPlaying();
      select(selection.animation, (selection.frame + 1) % count, true);
      playing.timer = setTimeout(tick, 1000 / view.fps);
    };
    playing.timer = setTimeout(tick, 1000 / view.fps);
    draw();
  }
  function stopPlaying() {
    if (!playing) return;
    clearTimeout(playing.timer);
    playing = null;
    $("play").textContent = "Play";
    draw();
  }

  // ---- Keeping the project (IndexedDB) ------------------------------------------
  const database = new Promise((resolve) => {
    if (!window.indexedDB) return resolve(null);
    const request = indexedDB.open("quenfrel-editor", 1);
    request.onupgradeneeded = () => {
      request.result.createObjectStore("files");
      request.result.createObjectStore("state");
    };
    request.onsuccess = () => {
      // Another page that deletes or upgrades the store goes first.
      request.result.onversionchange = () => request.result.close();
      resolve(request.result);
    };
    request.onerror = () => resolve(null);
  });
  let pendingSaves = Promise.resolve();

  function transaction(stores, mode, work) {
    return database.then((db) => db && new Promise((resolve, reject) => {
      const t = db.transaction(stores, mode);
      const result = work(t);
      t.oncomplete = () => resolve(result);
      t.onerror = () => reject(t.error);
      t.onabort = () => reject(t.error);
    }));
  }

  function storeFiles(paths) {
    const saving = pendingSaves.then(() => transaction(["files"], "readwrite", (t) => {
      const store = t.objectStore("files");
      for (const path of paths) store.put(files.get(path), path);
    })).catch((error) => sayError("The frames could not be kept in the browser: " + error.message));
    pendingSaves = saving;
    return saving;
  }

  let saveTimer = 0;
  function scheduleSave() {
    clearTimeout(saveTimer);
    saveTimer = setTimeout(saveState, 250);
  }

  // The files each step of the history refers to, read once a step.
  const stepPaths = new Map();
  function pathsOf(step) {
    if (!stepPaths.has(step)) {
      const paths = [];
      for (const animation of JSON.parse(step).animations)
        for (const frame of animation.frames) paths.push(frame.path);
      stepPaths.set(step, paths);
    }
    return stepPaths.get(step);
  }

  // The project, its history and the view; files no step refers to are let go.
  function saveState() {
    clearTimeout(saveTimer);
    const state = { project: snapshot(), undo: undoSteps, redo: redoSteps,
                    selection: { ...selection }, view: { ...view } };
    const used = new Set();
    const steps = [state.project, ...undoSteps, ...redoSteps];
    for (const step of steps) for (const path of pathsOf(step)) used.add(path);
    const live = new Set(steps);
    for (const step of stepPaths.keys()) if (!live.has(step)) stepPaths.delete(step);
    const unused = [...files.keys()].filter((path) => !used.has(path) && !arriving.has(path));
    for (const path of unused) {
      files.delete(path);
      const picture = pictures.get(path);
      if (picture && picture.bitmap) picture.bitmap.close();
      pictures.delete(path);
    }
    pendingSaves = pendingSaves.then(() => transaction(["files", "state"], "readwrite", (t) => {
      t.objectStore("state").put(state, "current");
      for (const path of unused) t.objectStore("files").delete(path);
    })).catch((error) => sayError("The project could not be kept in the browser: " + error.message));
    return pendingSaves;
  }

  async function loadState() {
    const db = await database;
    if (!db) return;
    const read = (store, key) => new Promise((resolve, reject) => {
      const request = db.transaction([store]).objectStore(store).get(key);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const state = await read("state", "current");
    if (!state) return;
    const keys = await new Promise((resolve, reject) => {
      const request = db.transaction(["files"]).objectStore("files").getAllKeys();
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    for (const key of keys) files.set(key, await read("files", key));
    project = JSON.parse(state.project);
    undoSteps = state.undo || [];
    redoSteps = state.redo || [];
    Object.assign(selection, state.selection || {});
    Object.assign(view, state.view || {});
    clampSelection();
  }

  async function newProject() {
    edit(() => {
      const name = project.name;
      project.animations = [];
      project.name = name;
    });
    say("Started a new project (Undo brings the old one back)");
  }

  // ---- Input from the user -----------------------------------------------------------
  function fileEntries(fileList) {
    return [...fileList].map((file) => ({ name: file.name, path: file.webkitRelativePath || file.name, file }));
  }

  // The files of a drop, folders read through to their files. The drop's
  // lists are taken at once: they are emptied once its event is over.
  function droppedEntries(transfer) {
    const plain = fileEntries(transfer.files);
    const items = [...(transfer.items || [])].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
      .filter(Boolean);
    const found = [];
    const walk = async (entry) => {
      if (entry.isFile) {
        const file = await new Promise((resolve, reject) => entry.file(resolve, reject));
        found.push({ name: file.name, path: entry.fullPath.replace(/^\//, ""), file });
      } else if (entry.isDirectory) {
        const reader = entry.createReader();
        for (;;) {
          const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
          if (batch.length === 0) break;
          for (const child of batch) if (!child.name.startsWith(".")) await walk(child);
        }
      }
    };
    return (async () => {
      try {
        for (const item of items) await walk(item);
        return items.length ? found : plain;
      } catch (error) {
        // Some drops give their files but no way into folders.
        if (items.some((item) => item.isDirectory)) throw error;
        return plain;
      }
    })();
  }

  function listIndex(event, list) {
    const item = event.target.closest && event.target.closest("li");
    return item && list.contains(item) ? Number(item.dataset.index) : -1;
  }

  // A press on an item selects it; dragged onto another item, it moves there.
  function listDragging(list, onSelect, onMove) {
    let from = -1;
    let start = null;
    let over = -1;
    const clear = () => list.querySelectorAll(".drop-before").forEach((li) => li.classList.remove("drop-before"));
    list.addEventListener("pointerdown", (event) => {
      const index = listIndex(event, list);
      if (index < 0) return;
      onSelect(index);
      from = index;
      start = [event.clientX, event.clientY];
      over = -1;
      list.setPointerCapture(event.pointerId);
    });
    list.addEventListener("pointermove", (event) => {
      if (from < 0 || Math.abs(event.clientY - start[1]) + Math.abs(event.clientX - start[0]) < 4) return;
      const target = document.elementFromPoint(event.clientX, event.clientY);
      const item = target && target.closest && target.closest("li");
      clear();
      over = item && list.contains(item) ? Number(item.dataset.index) : -1;
      if (item && over !== from) item.classList.add("drop-before");
    });
    list.addEventListener("pointerup", () => {
      clear();
      if (from >= 0 && over >= 0 && over !== from) onMove(from, over);
      from = -1;
    });
  }

  function bindControls() {
    for (const id of ["frame-input", "frame-folder-input"]) {
      $(id).addEventListener("change", async (event) => {
        const picked = fileEntries(event.target.files);
        event.target.value = "";
        await addFrames(picked.filter((entry) => !baseName(entry.path).startsWith(".")));
      });
    }
    for (const id of ["open-input", "open-folder"]) {
      $(id).addEventListener("change", async (event) => {
        const picked = fileEntries(event.target.files);
        event.target.value = "";
        await openEntries(picked);
      });
    }
    $("create-patch").addEventListener("click", createPatch);
    $("download-zip").addEventListener("click", downloadZip);
    $("undo").addEventListener("click", undo);
    $("redo").addEventListener("click", redo);
    $("new-project").addEventListener("click", newProject);
    $("add-animation").addEventListener("click", addAnimation);
    $("remove-animation").addEventListener("click", removeAnimation);
    $("remove-frame").addEventListener("click", removeFrame);
    $("play").addEventListener("click", play);
    $("anchor-frame").addEventListener("click", () => applyAnchor(false));
    $("anchor-all").addEventListener("click", () => applyAnchor(true));
    $("anchor").addEventListener("change", () => {
      if ($("anchor").value === "") $("anchor-text").focus();
    });

    $("patch-name").addEventListener("change", (event) => edit(() => { project.name = event.target.value; }));
    $("animation-name").addEventListener("change", (event) => {
      const animation = currentAnimation();
      const name = event.target.value.trim();
      if (!animation) return;
      if (!name) {
        $("animation-problem").textContent = "An animation needs a name";
        return;
      }
      edit(() => { animation.name = name; });
    });
    $("animation-block").addEventListener("change", (event) => {
      const animation = currentAnimation();
      if (!animation) return;
      const block = parseBlock(event.target.value);
      if (block === null) {
        $("animation-problem").textContent = "The block number must be a whole number (\"" +
          event.target.value + "\" is not)";
        return;
      }
      edit(() => { animation.block = block; });
    });
    for (const [id, axis] of [["center-x", "x"], ["center-y", "y"]]) {
      $(id).addEventListener("change", (event) => {
        const frame = currentFrame();
        if (!frame) return;
        const value = parseCoordinate(event.target.value);
        if (value === null) {
          sayError("The center's " + axis.toUpperCase() + " must be a whole number from -32768 to 32767");
          draw();
          return;
        }
        edit(() => { frame.center[axis] = value; }, null, centerMoved);
        refreshWindow(frame);
      });
    }
    const option = (id, field, read) => $(id).addEventListener("change", (event) => {
      const value = read(event.target);
      if (value === null) {
        sayError("The alpha threshold must be a whole number from 0 to 256");
        renderAll();
        return;
      }
      edit(() => {
        project.options[field] = value;
        if (field === "dither" && value) project.options.quantize = true;
        if (field === "quantize" && !value) project.options.dither = false;
      });
      redecodeAll();
    });
    option("alpha-threshold", "alphaThreshold", (input) => {
      const value = parseCoordinate(input.value);
      return value !== null && value >= 0 && value <= 256 ? value : null;
    });
    for (const [id, field] of [["bmp-alpha", "bmpAlpha"], ["keep-black", "keepBlack"],
                               ["keep-white", "keepWhite"], ["quantize", "quantize"], ["dither", "dither"]])
      option(id, field, (input) => input.checked);

    const zoom = $("zoom");
    for (let z = 1; z <= 8; ++z) zoom.append(new Option(z + "×", z));
    zoom.addEventListener("change", () => { view.zoom = Number(zoom.value); draw(); scheduleSave(); });
    $("background").addEventListener("change", (e) => { view.background = e.target.value; draw(); scheduleSave(); });
    $("background-colour").addEventListener("input", (e) => {
      view.colour = e.target.value;
      view.background = "colour";
      $("background").value = "colour";
      draw();
      scheduleSave();
    });
    $("crosshair").addEventListener("change", (e) => { view.crosshair = e.target.checked; draw(); scheduleSave(); });
    $("onion-previous").addEventListener("change", (e) => { view.onionPrevious = e.target.checked; draw(); scheduleSave(); });
    $("onion-next").addEventListener("change", (e) => { view.onionNext = e.target.checked; draw(); scheduleSave(); });
    $("fps").addEventListener("change", (e) => {
      const fps = parseCoordinate(e.target.value);
      view.fps = fps !== null && fps >= 1 && fps <= 60 ? fps : view.fps;
      e.target.value = view.fps;
      scheduleSave();
    });

    listDragging($("animation-list"), (index) => select(index, 0), moveAnimation);
    listDragging($("frame-list"), (index) => select(selection.animation, index), moveFrame);

    // Dragging the picture moves it on the crosshair: its center goes the other way.
    let drag = null;
    stage.addEventListener("pointerdown", (event) => {
      const frame = currentFrame();
      stage.focus();
      if (!frame) return;
      stopPlaying();
      // The canvas's scale on the screen, taken once: asking it at every step
      // would lay the page out again each time.
      const scale = stage.width / stage.getBoundingClientRect().width;
      drag = { frame, before: snapshot(), x: event.clientX, y: event.clientY, scale,
               center: { ...frame.center } };
      stage.setPointerCapture(event.pointerId);
    });
    stage.addEventListener("pointermove", (event) => {
      if (!drag) return;
      const dx = Math.round(((event.clientX - drag.x) * drag.scale) / view.zoom);
      const dy = Math.round(((event.clientY - drag.y) * drag.scale) / view.zoom);
      const x = wrap16(drag.center.x - dx);
      const y = wrap16(drag.center.y - dy);
      if (x === drag.frame.center.x && y === drag.frame.center.y) return;
      setCenter(drag.frame, x, y);
      centerMoved();
    });
    const endDrag = () => {
      if (!drag) return;
      const { frame, before } = drag;
      drag = null;
      commit(before);
      refreshWindow(frame);
    };
    stage.addEventListener("pointerup", endDrag);
    stage.addEventListener("pointercancel", endDrag);

    document.addEventListener("keydown", onKey);

    let depth = 0;
    document.addEventListener("dragenter", (event) => {
      if (!event.dataTransfer || ![...event.dataTransfer.types].includes("Files")) return;
      ++depth;
      document.body.classList.add("dropping");
    });
    document.addEventListener("dragleave", () => {
      if (--depth <= 0) {
        depth = 0;
        document.body.classList.remove("dropping");
      }
    });
    document.addEventListener("dragover", (event) => event.preventDefault());
    document.addEventListener("drop", async (event) => {
      event.preventDefault();
      depth = 0;
      document.body.classList.remove("dropping");
      let entries;
      const reading = droppedEntries(event.dataTransfer);
      try {
        entries = await reading;
      } catch (error) {
        sayError("The dropped files can't be read (" + error.message + "); pick them with Add frames or Add folder");
        return;
      }
      await openEntries(entries);
    });
    window.addEventListener("resize", fitStage);
  }

  function onKey(event) {
    const target = event.target;
    const typing = target && (target.tagName === "INPUT" && target.type !== "checkbox" ||
                              target.tagName === "SELECT" || target.tagName === "TEXTAREA");
    const control = event.ctrlKey || event.metaKey;
    if (control && (event.key === "z" || event.key === "Z") && !typing) {
      event.preventDefault();
      return event.shiftKey ? redo() : undo();
    }
    if (control && (event.key === "y" || event.key === "Y") && !typing) {
      event.preventDefault();
      return redo();
    }
    if (typing || control) return;
    const inAnimations = target === $("animation-list");
    const inFrames = target === $("frame-list");
    const step = event.shiftKey ? 10 : 1;
    const keys = {
      ArrowUp: () => {
        if (event.altKey) return inAnimations ? moveAnimation(selection.animation, selection.animation - 1)
                                              : moveFrame(selection.frame, selection.frame - 1);
        if (inAnimations) return select(Math.max(0, selection.animation - 1), 0);
        if (inFrames) return select(selection.animation, Math.max(0, selection.frame - 1));
        return nudge(0, step);
      },
      ArrowDown: () => {
        if (event.altKey) return inAnimations ? moveAnimation(selection.animation, selection.animation + 1)
                                              : moveFrame(selection.frame, selection.frame + 1);
        if (inAnimations) return select(selection.animation + 1, 0);
        if (inFrames) return select(selection.animation, selection.frame + 1);
        return nudge(0, -step);
      },
      ArrowLeft: () => nudge(step, 0),
      ArrowRight: () => nudge(-step, 0),
      Delete: () => (inAnimations ? removeAnimation() : removeFrame()),
      PageUp: () => select(selection.animation, Math.max(0, selection.frame - 1)),
      PageDown: () => select(selection.animation, selection.frame + 1),
      "+": () => { view.zoom = Math.min(8, view.zoom + 1); $("zoom").value = view.zoom; draw(); },
      "-": () => { view.zoom = Math.max(1, view.zoom - 1); $("zoom").value = view.zoom; draw(); },
      " ": () => play(),
    };
    const action = keys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }

  function fitStage() {
    const width = Math.max(240, Math.min(1200, Math.floor(stage.parentElement.clientWidth - 18)));
    if (stage.width !== width) {
      stage.width = width;
      stage.height = Math.round(width * 0.75);
      draw();
    }
  }

  function showView() {
    $("zoom").value = view.zoom;
    $("background").value = view.background;
    $("background-colour").value = view.colour;
    $("crosshair").checked = view.crosshair;
    $("onion-previous").checked = view.onionPrevious;
    $("onion-next").checked = view.onionNext;
    $("fps").value = view.fps;
  }

  // What a test or a benchmark may ask of the page without touching its controls.
  window.quenfrelEditor = {
    project: () => JSON.parse(snapshot()),
    selection: () => ({ ...selection }),
    view: () => ({ ...view }),
    origin: () => origin(),
    saved: () => saveState(),
    decoding: () => decodeRound,
    pictureBytes: () => {
      let total = 0;
      for (const picture of pictures.values()) total += 4 * picture.windowWidth * picture.windowHeight;
      return total;
    },
    coreBytes: () => core.HEAP8.length,
    fileBytes: () => [...files.values()].reduce((sum, bytes) => sum + bytes.length, 0),
    select: (animation, frame) => select(animation, frame),
    nudge: (dx, dy) => nudge(dx, dy),
    checkNow: () => checkAnimations(),
    buildNow: () => core.buildPatch(buildRequest(project.animations), bytesOf).bytes.length,
  };

  async function start() {
    core = await QuenfrelCore();
    bindControls();
    try {
      await loadState();
    } catch (error) {
      sayError("The kept project could not be read back: " + error.message);
    }
    showView();
    fitStage();
    renderAll();
    await redecodeAll();
    scheduleCheck();
    document.body.dataset.ready = "true";
  }
  start().catch((error) => sayError("The editor could not start: " + error.message));
})();
