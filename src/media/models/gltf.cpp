// glTF and GLB (cgltf, as raylib's LoadGLTF drives it): the accessors, views and
// buffers a document gives, against the data cgltf loads.
#include "media/models.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "media/files.h"

namespace media_check {

namespace {

// Just enough of a JSON reader for what cgltf hands raylib: walks the values
// of a glTF document inside [at, end) of the file
class JsonReader {
  public:
    JsonReader(const Bytes& file, std::uint64_t at, std::uint64_t end)
        : file(file), at(at), end(end) {}
    bool Ok() const { return ok && file.Inside(); }
    // Calls `member(key)` for each member of the object here, the reader on
    // its value; `member` reads the value or leaves it for SkipValue
    template <class F> void Object(F&& member) {
        if (!Expect('{'))
            return;
        if (Peek() == '}') {
            ++at;
            return;
        }
        while (ok) {
            char key[24] = {};
            ReadKey(key, sizeof key);
            if (!Expect(':'))
                return;
            const std::uint64_t before = at;
            member(static_cast<const char*>(key));
            if (at == before)
                SkipValue(0);
            if (Peek() == ',') {
                ++at;
                continue;
            }
            Expect('}');
            return;
        }
    }
    // Calls `element(index)` for each element of the array here
    template <class F> void Array(F&& element) {
        if (!Expect('['))
            return;
        if (Peek() == ']') {
            ++at;
            return;
        }
        for (std::size_t i = 0; ok; ++i) {
            const std::uint64_t before = at;
            element(i);
            if (at == before)
                SkipValue(0);
            if (Peek() == ',') {
                ++at;
                continue;
            }
            Expect(']');
            return;
        }
    }
    // A number as cgltf reads a size or an index (atoll: its leading
    // integer); a negative one wraps as its cast to an unsigned size does
    std::uint64_t Number() {
        const std::uint64_t start = Skip();
        bool negative = false;
        std::uint64_t v = 0;
        if (start < end && file.U8(start) == '-')
            negative = true;
        for (std::uint64_t p = start + negative; p < end; ++p) {
            const unsigned c = file.U8(p);
            if (c < '0' || c > '9')
                break;
            v = v > UINT64_MAX / 20 ? UINT64_MAX / 2 : v * 10 + (c - '0');
        }
        SkipValue(0);
        return negative ? 0 - v : v;
    }
    // Whether the string here is `text`; consumes it
    bool StringIs(const char* text) {
        char s[16] = {};
        ReadKey(s, sizeof s);
        return std::strcmp(s, text) == 0;
    }
    // The string here, unescaped as far as a buffer's URI needs (an escape
    // gives a character cgltf does not accept in one); false when it does
    // not fit in `size` bytes
    bool String(char* out, std::size_t size) {
        Skip();
        if (!Expect('"'))
            return false;
        std::size_t n = 0;
        bool fits = true;
        for (; at < end && file.Inside() && file.U8(at) != '"'; ++at) {
            unsigned c = file.U8(at);
            if (c == '\\') {
                ++at;
                c = '\\';
            }
            if (n + 1 < size)
                out[n++] = static_cast<char>(c);
            else
                fits = false;
        }
        out[n] = '\0';
        ok = ok && Expect('"');
        return fits;
    }
    // The bytes the data URI here gives cgltf: the base64 digits after
    // ";base64," (read in place, whatever the URI's length), as many as
    // decode whole; consumes the string. False, reading nothing, when the
    // string here is not a data URI
    bool DataUriBytes(std::uint64_t& bytes) {
        const std::uint64_t quote = Skip();
        if (quote >= end || file.U8(quote) != '"' || !file.Equal(quote + 1, "data:"))
            return false;
        std::uint64_t close = quote + 1;
        for (; close < end && file.Inside() && file.U8(close) != '"'; ++close)
            if (file.U8(close) == '\\')
                ++close;
        // cgltf takes the first comma, after ";base64"
        std::uint64_t comma = quote + 1;
        while (comma < close && file.U8(comma) != ',')
            ++comma;
        bytes = 0;
        if (comma < close && comma - (quote + 1) >= 12 && file.Equal(comma - 7, ";base64")) {
            std::uint64_t digits = 0;
            for (std::uint64_t c = comma + 1; c < close; ++c) {
                const unsigned ch = file.U8(c);
                if (std::isalnum(static_cast<int>(ch)) == 0 && ch != '+' && ch != '/')
                    break;
                ++digits;
            }
            bytes = digits * 6 / 8;
        }
        at = close;
        ok = ok && Expect('"');
        return true;
    }
    void SkipValue(int depth) {
        const unsigned c = file.U8(Skip());
        if (depth > 64) {
            ok = false;
        } else if (c == '{') {
            Object([this, depth](const char*) { SkipValue(depth + 1); });
        } else if (c == '[') {
            Array([this, depth](std::size_t) { SkipValue(depth + 1); });
        } else if (c == '"') {
            for (++at; at < end && file.Inside() && file.U8(at) != '"'; ++at)
                if (file.U8(at) == '\\')
                    ++at;
            ok = ok && Expect('"');
        } else {
            const std::uint64_t start = at;
            while (at < end && (std::isalnum(static_cast<int>(file.U8(at))) != 0 ||
                                std::strchr("+-.", static_cast<int>(file.U8(at))) != nullptr))
                ++at;
            ok = ok && at > start;
        }
    }

  private:
    std::uint64_t Skip() {
        while (at < end && std::strchr(" \t\r\n", static_cast<int>(file.U8(at))) != nullptr &&
               file.U8(at) != 0)
            ++at;
        return at;
    }
    unsigned Peek() { return at < end ? file.U8(Skip()) : 0; }
    bool Expect(unsigned c) {
        if (Peek() != c || at >= end)
            ok = false;
        else
            ++at;
        return ok;
    }
    void ReadKey(char* out, std::size_t size) {
        if (!String(out, size))
            out[0] = '\0';
    }

    const Bytes& file;
    std::uint64_t at, end;
    bool ok = true;
};

// A glTF accessor's element size as cgltf_calc_size gives it (matrices of
// small components have padded columns); 0 for a type or component type
// cgltf does not know
std::uint64_t GltfElementSize(std::uint64_t component_type, const char* type) {
    std::uint64_t component = 0;
    switch (component_type) {
    case 5120:
    case 5121:
        component = 1;
        break;
    case 5122:
    case 5123:
        component = 2;
        break;
    case 5125:
    case 5126:
        component = 4;
        break;
    default:
        return 0;
    }
    if (std::strcmp(type, "MAT2") == 0)
        return component == 1 ? 8 : 4 * component;
    if (std::strcmp(type, "MAT3") == 0)
        return component == 1 ? 12 : component == 2 ? 24 : 9 * component;
    constexpr struct {
        const char* name;
        std::uint64_t count;
    } types[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}, {"MAT4", 16}};
    for (const auto& t : types)
        if (std::strcmp(type, t.name) == 0)
            return t.count * component;
    return 0;
}

// How many bytes a buffer's file URI gives cgltf_load_buffers, as raylib's
// reading of files does it (the whole file, whatever the buffer's length); 0
// when it gives none (data URIs are read in place, JsonReader::DataUriBytes)
std::uint64_t GltfUriBytes(const char* uri, const char* model_path) {
    if (std::strstr(uri, "://") != nullptr)
        return 0;
    // The model's folder, then the URI with its %XX escapes decoded
    char path[1024];
    std::size_t n = FolderLength(model_path);
    if (n >= sizeof path)
        return 0;
    std::memcpy(path, model_path, n);
    for (const char* c = uri; *c != '\0'; ++c) {
        if (n + 1 >= sizeof path)
            return 0;
        if (c[0] == '%' && std::isxdigit(static_cast<unsigned char>(c[1])) != 0 &&
            std::isxdigit(static_cast<unsigned char>(c[2])) != 0) {
            const char hex[3] = {c[1], c[2], '\0'};
            path[n++] = static_cast<char>(std::strtol(hex, nullptr, 16));
            c += 2;
        } else {
            path[n++] = *c;
        }
    }
    path[n] = '\0';
    return OpenToCheck(path).size;
}

} // namespace

bool GltfAccessorsInsideBuffers(const Bytes& file, const char* path) {
    // raylib hands cgltf's result to its mesh and image readers without
    // cgltf_validate: they follow an accessor to its buffer view and buffer
    // and read the buffer's data, which may be missing (an attribute's
    // accessor without a view, a buffer whose data did not load) or shorter
    // than the ranges the accessors and views give. Every accessor, view and
    // buffer of the document is compared with the data cgltf_load_buffers
    // would give.
    // raylib sizes a mesh from its primitive's positions (none when they are
    // missing or of a kind it does not read) and copies every other
    // attribute, bone indices and weights among them, for that attribute's
    // own count: a triangle primitive must have positions raylib reads and
    // attributes all of one count (as glTF asks and cgltf_validate checks).
    std::uint64_t json = 0, json_end = file.Size(), bin = 0;
    bool has_bin = false;
    if (file.Equal(0, "glTF")) {
        // The binary form's chunks, as cgltf_parse finds them
        if (file.Size() < 20 || file.U32le(4) != 2 || file.U32le(8) > file.Size() ||
            !file.Equal(16, "JSON"))
            return true; // refused by cgltf_parse
        const std::uint64_t json_length = file.U32le(12), rest = file.Size() - 20;
        if (json_length > rest)
            return true;
        json = 20;
        json_end = 20 + json_length;
        if (rest - json_length >= 8) {
            bin = file.U32le(json_end);
            if (bin > rest - json_length - 8 || !file.Equal(json_end + 4, "BIN"))
                return true;
            has_bin = true;
        }
    }
    constexpr std::uint64_t none = UINT64_MAX;
    struct Accessor {
        std::uint64_t view = none, offset = 0, count = 0, component = 0;
        char type[8] = {};
    };
    struct View {
        std::uint64_t buffer = none, offset = 0, length = 0, stride = 0;
    };
    struct Buffer {
        std::uint64_t length = 0, data = 0;
    };
    // A primitive's attributes are [first, end) of all the primitives'
    struct Primitive {
        std::uint64_t mode = 4; // triangles
        std::size_t first = 0, end = 0;
    };
    struct Attribute {
        std::uint64_t accessor = none;
        bool position = false;
    };
    // Two walks of the document: the first counts the elements of each
    // array, the second reads them into arrays of that size
    std::size_t accessor_count = 0, view_count = 0, buffer_count = 0, primitive_count = 0,
                attribute_count = 0;
    std::unique_ptr<Accessor[]> accessors;
    std::unique_ptr<View[]> views;
    std::unique_ptr<Buffer[]> buffers;
    std::unique_ptr<Primitive[]> primitives;
    std::unique_ptr<Attribute[]> attributes;
    for (int walk = 0; walk < 2; ++walk) {
        if (walk == 1) {
            accessors.reset(new (std::nothrow) Accessor[accessor_count]);
            views.reset(new (std::nothrow) View[view_count]);
            buffers.reset(new (std::nothrow) Buffer[buffer_count]);
            primitives.reset(new (std::nothrow) Primitive[primitive_count]);
            attributes.reset(new (std::nothrow) Attribute[attribute_count]);
            if (!accessors || !views || !buffers || !primitives || !attributes)
                return true; // no memory to look: left to raylib as before
        }
        std::size_t primitives_seen = 0, attributes_seen = 0;
        // The element at `i` of `array` (counted on the first walk), or null
        const auto element = [walk](auto& array, std::size_t& count, std::size_t i) {
            if (walk == 0)
                count = i + 1;
            return walk == 0 || i >= count ? nullptr : &array[i];
        };
        JsonReader doc(file, json, json_end);
        doc.Object([&](const char* key) {
            if (std::strcmp(key, "accessors") == 0) {
                doc.Array([&](std::size_t i) {
                    Accessor* a = element(accessors, accessor_count, i);
                    if (a == nullptr)
                        return;
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "bufferView") == 0)
                            a->view = doc.Number();
                        else if (std::strcmp(k, "byteOffset") == 0)
                            a->offset = doc.Number();
                        else if (std::strcmp(k, "count") == 0)
                            a->count = doc.Number();
                        else if (std::strcmp(k, "componentType") == 0)
                            a->component = doc.Number();
                        else if (std::strcmp(k, "type") == 0)
                            doc.String(a->type, sizeof a->type);
                    });
                });
            } else if (std::strcmp(key, "bufferViews") == 0) {
                doc.Array([&](std::size_t i) {
                    View* v = element(views, view_count, i);
                    if (v == nullptr)
                        return;
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "buffer") == 0)
                            v->buffer = doc.Number();
                        else if (std::strcmp(k, "byteOffset") == 0)
                            v->offset = doc.Number();
                        else if (std::strcmp(k, "byteLength") == 0)
                            v->length = doc.Number();
                        else if (std::strcmp(k, "byteStride") == 0)
                            v->stride = doc.Number();
                    });
                });
            } else if (std::strcmp(key, "buffers") == 0) {
                doc.Array([&](std::size_t i) {
                    Buffer* b = element(buffers, buffer_count, i);
                    if (b == nullptr)
                        return;
                    bool has_uri = false;
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "byteLength") == 0) {
                            b->length = doc.Number();
                        } else if (std::strcmp(k, "uri") == 0) {
                            has_uri = true;
                            char uri[1024];
                            if (!doc.DataUriBytes(b->data))
                                b->data = doc.String(uri, sizeof uri) ? GltfUriBytes(uri, path) : 0;
                        }
                    });
                    if (!has_uri && i == 0 && has_bin)
                        b->data = bin;
                });
            } else if (std::strcmp(key, "meshes") == 0) {
                doc.Array([&](std::size_t) {
                    doc.Object([&](const char* k) {
                        if (std::strcmp(k, "primitives") != 0)
                            return;
                        doc.Array([&](std::size_t) {
                            Primitive* p = element(primitives, primitive_count, primitives_seen++);
                            doc.Object([&](const char* pk) {
                                if (std::strcmp(pk, "mode") == 0) {
                                    const std::uint64_t mode = doc.Number();
                                    if (p != nullptr)
                                        p->mode = mode;
                                } else if (std::strcmp(pk, "attributes") == 0) {
                                    const std::size_t first = attributes_seen;
                                    doc.Object([&](const char* name) {
                                        Attribute* a =
                                            element(attributes, attribute_count, attributes_seen++);
                                        const std::uint64_t accessor = doc.Number();
                                        if (a != nullptr)
                                            *a = {accessor, std::strcmp(name, "POSITION") == 0};
                                    });
                                    if (p != nullptr)
                                        *p = {p->mode, first, attributes_seen};
                                }
                            });
                        });
                    });
                });
            }
        });
        // cgltf's JSON reader is lenient: from a document that is not well
        // formed it can still make accessors, with fields left unknown
        if (!doc.Ok())
            return false;
    }
    for (std::size_t i = 0; i < buffer_count; ++i)
        if (buffers[i].data < buffers[i].length)
            return false;
    for (std::size_t i = 0; i < view_count; ++i) {
        const View& v = views[i];
        if (v.buffer >= buffer_count || v.offset > buffers[v.buffer].length ||
            v.length > buffers[v.buffer].length - v.offset)
            return false;
    }
    for (std::size_t i = 0; i < accessor_count; ++i) {
        const Accessor& a = accessors[i];
        const std::uint64_t element = GltfElementSize(a.component, a.type);
        // An accessor may have no buffer view (a sparse one's values all
        // come from its sparse data): raylib reads none of those but a
        // primitive's attributes, checked below
        if (element == 0 || (a.view != none && a.view >= view_count))
            return false;
        if (a.view == none)
            continue;
        const View& v = views[a.view];
        const std::uint64_t stride = v.stride != 0 ? v.stride : element;
        if (a.count == 0)
            continue;
        if (a.offset > v.length || stride > 1 << 16 ||
            a.count - 1 > (v.length - a.offset) / stride ||
            element > v.length - a.offset - stride * (a.count - 1))
            return false;
    }
    for (std::size_t i = 0; i < primitive_count; ++i) {
        const Primitive& p = primitives[i];
        if (p.mode != 4)
            continue; // raylib skips all but triangles
        const Accessor* position = nullptr;
        for (std::size_t j = p.first; j < p.end && j < attribute_count; ++j)
            if (attributes[j].position && attributes[j].accessor < accessor_count)
                position = &accessors[attributes[j].accessor];
        constexpr std::uint64_t float32 = 5126, uint16 = 5123, int16 = 5122;
        if (position == nullptr || std::strcmp(position->type, "VEC3") != 0 ||
            (position->component != float32 && position->component != uint16 &&
             position->component != int16))
            return false;
        for (std::size_t j = p.first; j < p.end && j < attribute_count; ++j)
            if (attributes[j].accessor >= accessor_count ||
                accessors[attributes[j].accessor].view == none ||
                accessors[attributes[j].accessor].count != position->count)
                return false;
    }
    return true;
}

} // namespace media_check
