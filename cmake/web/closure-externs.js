// Names emscripten's code mentions that the Closure Compiler must leave as
// they are.
//
// raylib's clipboard reading is an EM_ASYNC_JS function, whose code calls
// Asyncify; an engine built without Asyncify never calls it.
var Asyncify;
