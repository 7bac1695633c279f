// Linked into the game's module (--js-library): the drawing surface's shader checks
// without a wait for the GPU.
//
// SDL's renderer compiles its whole set of shaders when it is made and asks after each
// one whether it compiled. In a browser every such question waits for the GPU process
// to finish the compile, one after the other, all inside the task that makes the
// renderer. Here the answer to "did it compile" is yes at once, and the compiles run on
// in the GPU process while the page goes on. A shader that did not compile is still
// found: the program it is linked into fails its link, which SDL asks about truly and
// reports. Every other question about a shader goes to the browser as before.
var quarvoShaderStatus = {
  glGetShaderiv__deps: ["$GL"],
  glGetShaderiv__sig: "viii",
  glGetShaderiv: function (shader, pname, p) {
    if (!p) {
      GL.recordError(0x501 /* GL_INVALID_VALUE */);
      return;
    }
    var value;
    if (pname == 0x8B81 /* GL_COMPILE_STATUS */) {
      value = 1;
    } else if (pname == 0x8B84 /* GL_INFO_LOG_LENGTH */) {
      var log = GLctx.getShaderInfoLog(GL.shaders[shader]);
      value = log ? log.length + 1 : 0;
    } else if (pname == 0x8B88 /* GL_SHADER_SOURCE_LENGTH */) {
      var source = GLctx.getShaderSource(GL.shaders[shader]);
      value = source ? source.length + 1 : 0;
    } else {
      value = GLctx.getShaderParameter(GL.shaders[shader], pname);
    }
    HEAP32[p >> 2] = value;
  },
};
// SDL finds its GL functions by name, under the emscripten_ prefix.
quarvoShaderStatus.emscripten_glGetShaderiv = quarvoShaderStatus.glGetShaderiv;
quarvoShaderStatus.emscripten_glGetShaderiv__deps = quarvoShaderStatus.glGetShaderiv__deps;
quarvoShaderStatus.emscripten_glGetShaderiv__sig = quarvoShaderStatus.glGetShaderiv__sig;
mergeInto(LibraryManager.library, quarvoShaderStatus);
