// The editor page's core under node, for what needs no page: a patch built
// from frame files gives the bytes of `quenfrel build`, and bad input comes
// back as a sentence naming the file, never as an exception.
//   node bindings_test.js CORE.js SAMPLE_DIR NATIVE.uop
"use strict";
const assert = require("assert");
const fs = require("fs");
const path = require("path");

const [corePath, sampleDir, nativePatch] = process.argv.slice(2);
const options = { alphaThreshold: 128, bmpAlpha: false, keepBlack: false, keepWhite: false,
                  quantize: false, dither: false };

require(path.resolve(corePath))().then((core) => {
  const files = new Map();
  for (const name of fs.readdirSync(sampleDir)) files.set(name, new Uint8Array(fs.readFileSync(path.join(sampleDir, name))));
  const frames = (names, center) => names.map((file) => ({ file, center }));
  const project = {
    options,
    animations: [
      { name: "Walk", block: 12, frames: frames(["walk1.bmp", "walk2.bmp", "walk3.bmp"], { x: 6, y: 0 }) },
      { name: "Coin", block: 40, frames: frames(["coin1.bmp", "coin2.bmp", "coin3.bmp"], null) },
    ],
  };
  const built = core.buildPatch(project, (name) => files.get(name));
  assert.strictEqual(built.error, undefined);
  assert.deepStrictEqual(Buffer.from(built.bytes), fs.readFileSync(nativePatch));

  // Read back, each frame's picture and center give its record again.
  const read = core.readPatch("sample.uop", built.bytes);
  assert.strictEqual(read.error, undefined);
  const again = new Map();
  const reopened = { options, animations: read.animations.map((animation, a) => ({
    name: "entry" + a, block: animation.block,
    frames: animation.frames.map((frame, f) => {
      again.set(a + "/" + f, frame.png);
      return { file: a + "/" + f, center: { x: frame.centerX, y: frame.centerY } };
    }),
  })) };
  assert.deepStrictEqual(core.buildPatch(reopened, (name) => again.get(name)).bytes, built.bytes);

  // Bad input: each told with the file's name.
  const cases = [
    ["words.png", () => core.decodeFrame("words.png", new TextEncoder().encode("not a picture"), options, null).error,
     /^words\.png: the file is neither a BMP nor a PNG/],
    ["short.bmp", () => core.decodeFrame("short.bmp", files.get("walk1.bmp").slice(0, 60), options, null).error,
     /^short\.bmp: /],
    ["broken.uop", () => core.readPatch("broken.uop", built.bytes.slice(0, built.bytes.length - 3)).error,
     /^broken\.uop: not a valid patch: at byte \d+/],
    ["missing frame", () => core.buildPatch({ options, animations: [{ name: "A", block: 1, frames: frames(["gone.bmp"], null) }] },
                                            () => undefined).error, /^gone\.bmp: .*no such file/],
    ["anchor", () => core.anchorCenter("middle", 4, 4).error, /^"middle": expected one of top-left/],
  ];
  for (const [name, run, expected] of cases) assert.match(run(), expected, name);
  assert.deepStrictEqual({ ...core.anchorCenter("bottom-center", 12, 10) }, { x: 6, y: 0 });
  assert.ok(core.naturalLess("frame2.bmp", "frame10.bmp"));
  console.log("the editor's core under node: all cases passed");
}).catch((error) => {
  console.error(error);
  process.exit(1);
});
