"""declared_rules.py on small declarations and model lists: the rule each
form of ---@param line gives, the include in the models' order, and the
declarations it refuses, each with the function's name."""

import os
import tempfile
import unittest

import declared_rules

ALIASES = """
---An integer kept to its low 8 bits.
---@alias luahost.byte integer

---A pitch, clamped into 0.125..8; NaN is 1.
---@alias luahost.pitch number

---A store name.
---@alias luahost.store_name string|number
"""

TYPES = ALIASES + """
---@param r luahost.byte
---@param a luahost.byte alpha; optional at level 2, default 255
function draw.color(r, a) end

---@param font string|nil a font
---@param w? number default |sw|
---@param scale? number default 1.5
---@param smooth? boolean filtered (default false)
---@param size? integer pixels, default 32
function draw.text(font, w, scale, smooth, size) end

---@param name luahost.store_name
---@param pitch luahost.pitch
function sound.pitch(name, pitch) end
"""

# The models in another order than the declarations
MODELS = """
const Function functions[] = {
    {"sound", "pitch", [](Call& c) { c.e.Call("SetSoundPitch"); }},
    // {"not", "entry"}
    {"draw",
     "color",
     [](Call& c) { c.t.colour = Color{1, 2, 3, 4}; }},
    {"draw", "text", [](Call& c) {}},
};
"""


class DeclaredRules(unittest.TestCase):
    def write(self, types, models):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        paths = os.path.join(folder.name, "luahost.lua"), os.path.join(folder.name, "fuzz_api.cpp")
        for path, text in zip(paths, (types, models)):
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return paths

    def test_each_form_gives_its_rule_in_the_models_order(self):
        functions = declared_rules.fuzzer_functions(*self.write(TYPES, MODELS))
        self.assertEqual(functions, [
            ("sound.pitch", [("StoreName", 0.0, 0.0, 0.0), ("Level", 1.0, 0.125, 8.0)]),
            ("draw.color", [("Byte", 0.0, 0.0, 0.0), ("OptByte", 255.0, 0.0, 0.0)]),
            ("draw.text", [("OptText", 0.0, 0.0, 0.0), ("OptNumber", 0.0, 0.0, 0.0),
                           ("OptNumber", 1.5, 0.0, 0.0), ("OptFlag", 0.0, 0.0, 0.0),
                           ("OptInt32", 32.0, 0.0, 0.0)]),
        ])
        text = declared_rules.include_text(*self.write(TYPES, MODELS))
        self.assertIn('{"sound", "pitch", {{Rule::StoreName}, {Rule::Level, 1.0, 0.125f, 8.0f}}},',
                      text)
        self.assertIn('{"draw", "color", {{Rule::Byte}, {Rule::OptByte, 255.0}}},', text)

    def test_refusals_name_the_function(self):
        cases = [
            ("a declaration without a model",
             TYPES + "---@param x number\nfunction draw.dot(x) end\n", MODELS,
             "draw.dot is declared in types/luahost.lua but has no model"),
            ("a model without a declaration", TYPES,
             MODELS.replace("};", '    {"draw", "dot", [](Call& c) {}},\n};'),
             "draw.dot has a model in fuzz_api.cpp but is not declared"),
            ("an optional number without its default",
             TYPES.replace("default 1.5", "scaled"), MODELS,
             "draw.text: argument `scale`: optional, but its description states no `default V`"),
            ("an alias not declared", TYPES.replace("luahost.pitch 0", "luahost.tone 0")
             .replace("@param pitch luahost.pitch", "@param pitch luahost.tone"), MODELS,
             "sound.pitch: argument `pitch`: no alias luahost.tone"),
            ("a store name made optional", TYPES.replace("@param name luahost.store_name",
                                                         "@param name? luahost.store_name"),
             MODELS, "sound.pitch: argument `name`: a luahost.store_name argument cannot be"),
            ("a level without its value for NaN", TYPES.replace("; NaN is 1", ""), MODELS,
             "sound.pitch: argument `pitch`: the doc line of luahost.pitch states no `clamped"),
            ("an optional boolean that is true when left out",
             TYPES.replace("(default false)", "(default true)"), MODELS,
             "draw.text: argument `smooth`: an optional boolean left out is false"),
        ]
        for what, types, models, message in cases:
            with self.subTest(what):
                with self.assertRaises(declared_rules.DeclarationError) as raised:
                    declared_rules.fuzzer_functions(*self.write(types, models))
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
