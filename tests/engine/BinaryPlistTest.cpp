// The binary property-list form against the XML form as the oracle: the same
// content reads into the same engine values, and damaged files read as the
// XML reader's damaged files do (an empty container), without reading
// outside the file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxArray.h"
#include "engine/GxBinaryPlist.h"
#include "engine/GxDictionary.h"
#include "engine/GxFileUtils.h"
#include "engine/GxString.h"

using namespace gx;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(SHOWROOM_FIXTURES_DIR) + "/engine/";

// Writes the low n bytes of v, highest first: 258 in 4 bytes is 00 00 01 02. n must not exceed 8,
// as the shift would pass the width of v; 128-bit values are joined from two calls. Negative
// arguments arrive in two's complement.
std::string bigEndian(std::uint64_t v, unsigned n) {
    std::string s(n, '\0');
    for (unsigned i = 0; i < n; ++i) s[n - 1 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A binary property list put together object by object, so that every field
// of the format can be set wrong on purpose.
struct Writer {
    // An object's index here is its reference number in the file.
    std::vector<std::string> objects;
    // Byte widths of an offset table entry and of an object reference. refSize must be set before
    // array() or dict(), which encode references at once, while offsetSize is used only in
    // build(). With one-byte offsets the objects must start below byte 256.
    unsigned offsetSize = 1;
    unsigned refSize = 1;
    // Index of the root object, set by each test once the root has been added.
    std::uint64_t top = 0;

    // The marker byte holds the kind in its high half and the count in its low half, so three
    // ASCII characters start with 0x53. A low half of 15 says that the count follows as an integer
    // object: 20 array elements give 0xAF, 0x13 and eight bytes.
    static std::string head(unsigned kind, std::uint64_t count) {
        if (count < 15) return std::string(1, static_cast<char>(kind << 4 | count));
        return std::string(1, static_cast<char>(kind << 4 | 0xF)) + "\x13" + bigEndian(count, 8);
    }
    std::size_t add(const std::string& bytes) {
        objects.push_back(bytes);
        return objects.size() - 1;
    }
    std::size_t ascii(const std::string& s) { return add(head(5, s.size()) + s); }
    std::size_t integer(std::int64_t v) { return add("\x13" + bigEndian(v, 8)); }
    // References are not checked, so a test can name an object that is added later or does not
    // exist.
    std::size_t array(const std::vector<std::uint64_t>& refs) {
        std::string s = head(0xA, refs.size());
        for (auto r : refs) s += bigEndian(r, refSize);
        return add(s);
    }
    // All key references come first, then all value references in the same order. The count is
    // taken from the keys alone, so a well-formed dictionary needs two lists of equal length.
    std::size_t dict(const std::vector<std::uint64_t>& keys,
                     const std::vector<std::uint64_t>& values) {
        std::string s = head(0xD, keys.size());
        for (auto r : keys) s += bigEndian(r, refSize);
        for (auto r : values) s += bigEndian(r, refSize);
        return add(s);
    }
    // Joins the 8-byte header, the objects, the offset table and a 32-byte trailer: six zero
    // bytes, the two sizes, then object count, root index and table position in eight bytes each.
    // Offsets count from the start of the file.
    std::string build() const {
        std::string file = "bplist00";
        std::vector<std::uint64_t> offsets;
        for (const auto& o : objects) {
            offsets.push_back(file.size());
            file += o;
        }
        const std::uint64_t table = file.size();
        for (auto o : offsets) file += bigEndian(o, offsetSize);
        file += std::string(6, '\0');
        file += static_cast<char>(offsetSize);
        file += static_cast<char>(refSize);
        file += bigEndian(objects.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
        return file;
    }
};

// Trailer fields, counted from the end of the file.
constexpr std::size_t kOffsetSizeAt = 26, kRefSizeAt = 25, kCountAt = 24, kTopAt = 16, kTableAt = 8;

// Overwrites n bytes in place, starting fromEnd bytes before the end. The file keeps its length,
// so every other field stays where it was.
void patch(std::string* file, std::size_t fromEnd, std::uint64_t v, unsigned n) {
    file->replace(file->size() - fromEnd, n, bigEndian(v, n));
}

// A value tree as comparable text: dictionaries with their keys sorted.
std::string render(GxObject* o) {
    if (auto* s = dynamic_cast<GxString*>(o)) return "\"" + std::string(s->getCString()) + "\"";
    if (auto* a = dynamic_cast<GxArray*>(o)) {
        std::string out = "[";
        for (unsigned i = 0; i < a->count(); ++i) out += render(a->objectAtIndex(i)) + ",";
        return out + "]";
    }
    if (auto* d = dynamic_cast<GxDictionary*>(o)) {
        // Sorting makes the text independent of the order in which the dictionary hands out its
        // entries. Each entry ends with a comma, the last one too, as in {a="x",b="ok",}.
        std::map<std::string, std::string> sorted;
        for (GxDictElement* e = d->firstElement(); e; e = e->next())
            sorted[e->getStrKey()] = render(e->getObject());
        std::string out = "{";
        for (const auto& [k, v] : sorted) out += k + "=" + v + ",";
        return out + "}";
    }
    // Also reached for a null pointer, since each cast above then yields null.
    return "?";
}

class BinaryPlistTest : public gxtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // mkdtemp writes the final name into its argument, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/gxbplistXXXXXX";
        root_ = mkdtemp(tmpl);
    }
    void TearDown() override {
        fs::remove_all(root_);
        EngineTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = root_ + "/" + name;
        // The stream is a temporary and closes at the end of this statement, so the bytes are in
        // the file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The reader passes ownership of the dictionary to its caller, so it is rendered to text first
    // and then released.
    static std::string readDict(const std::string& path) {
        GxDictionary* d = GxFileUtils::sharedFileUtils()->dictionaryFromPlist(path.c_str());
        std::string s = render(d);
        d->release();
        return s;
    }
    static std::string readArray(const std::string& path) {
        GxArray* a = GxFileUtils::sharedFileUtils()->arrayFromPlist(path.c_str());
        std::string s = render(a);
        a->release();
        return s;
    }
    // Each call overwrites the same file, which works because the result is already text when the
    // function returns.
    std::string xmlDict(const std::string& body) {
        return readDict(write("x.plist", "<plist><dict>" + body + "</dict></plist>"));
    }
    std::string binDict(const Writer& w) { return readDict(write("b.plist", w.build())); }

    std::string root_;
};

TEST_F(BinaryPlistTest, FilesWrittenByAnotherToolReadAsTheirXml) {
    for (const char* name : {"values", "text"}) {
        const std::string xml = readDict(kFixtures + name + ".plist");
        EXPECT_EQ(readDict(kFixtures + name + ".bplist"), xml) << name;
        // Two empty dictionaries would also compare equal; the length shows that the XML side
        // really held content.
        EXPECT_GT(xml.size(), 20u) << name;
    }
    GxDictionary* d =
        GxFileUtils::sharedFileUtils()->dictionaryFromPlist((kFixtures + "text.bplist").c_str());
    EXPECT_STREQ(d->valueForKey("wide")->getCString(), "\xE7\xA4\xBC\xE7\x89\xA9 caf\xC3\xA9");
    EXPECT_STREQ(d->valueForKey("astral")->getCString(), "\xF0\x9F\x8E\x81 gift");
    EXPECT_STREQ(d->valueForKey("\xE5\x90\x8D\xE5\xAD\x97")->getCString(), "sheet.png");
    EXPECT_STREQ(d->valueForKey("huge")->getCString(), "9223372036854775807");
    EXPECT_STREQ(d->valueForKey("third")->getCString(), "0.333");
    d->release();
    // The top-level kind decides, as for XML.
    EXPECT_EQ(readArray(kFixtures + "text.bplist"), "[]");
}

TEST_F(BinaryPlistTest, EveryOffsetAndReferenceSizeReadsTheSame) {
    const std::string xml = xmlDict(
        "<key>a</key><string>x</string><key>n</key>"
        "<array><integer>-7</integer><string>y</string><true/></array>");
    for (unsigned offsetSize : {1u, 2u, 4u, 8u}) {
        for (unsigned refSize : {1u, 2u, 4u, 8u}) {
            Writer w;
            // Both widths are set before the first object, because the array and the dictionary
            // below encode their references as they are added.
            w.offsetSize = offsetSize;
            w.refSize = refSize;
            auto a = w.ascii("a"), x = w.ascii("x"), n = w.ascii("n");
            auto list = w.array({w.integer(-7), w.ascii("y"), w.add("\x09")});
            w.top = w.dict({a, n}, {x, list});
            EXPECT_EQ(binDict(w), xml) << offsetSize << " " << refSize;
        }
    }
}

TEST_F(BinaryPlistTest, ScalarEncodingsReadAsTheirXmlText) {
    struct Case {
        const char* name;
        // Values with zero bytes inside are built with an explicit length, as a plain literal
        // would stop at the first zero. Integers of one, two and four bytes have no sign, so 0xFF
        // is 255; the 16-byte form is two eight-byte halves, high half first.
        std::string bytes;  // the binary value
        const char* xml;    // the same value in XML
    } cases[] = {
        {"one-byte integer", std::string("\x10\xFF", 2), "<integer>255</integer>"},
        {"two-byte integer", std::string("\x11\xFF\xFF", 3), "<integer>65535</integer>"},
        {"four-byte integer", std::string("\x12\xFF\xFF\xFF\xFF", 5),
         "<integer>4294967295</integer>"},
        {"negative 128-bit integer", "\x14" + bigEndian(~0ull, 8) + bigEndian(-5, 8),
         "<integer>-5</integer>"},
        {"128-bit beyond 64 bits", "\x14" + bigEndian(1, 8) + bigEndian(0, 8),
         "<integer>99999999999999999999999</integer>"},
        {"single-precision real", std::string("\x22\x3D\xCC\xCC\xCD", 5), "<real>0.1</real>"},
        {"double-precision real", "\x23" + bigEndian(0x3FF8000000000000ull, 8), "<real>1.5</real>"},
        {"false", std::string("\x08", 1), "<false/>"},
        {"text above 127 as Latin-1", "\x52" + std::string("\xE9t"), "<string>\xC3\xA9t</string>"},
        {"UTF-16 with a pair", std::string("\x63\x00\x41\xD8\x3C\xDF\x81", 7),
         "<string>A\xF0\x9F\x8E\x81</string>"},
        {"data is skipped", std::string("\x42\x00\x01", 3), "<data>AAE=</data>"},
        {"date is skipped", "\x33" + bigEndian(0, 8), "<date>2001-01-01T00:00:00Z</date>"},
        {"null is skipped", std::string("\x00", 1), "<data></data>"},
    };
    // Each value becomes the only entry of a dictionary and must render as its XML counterpart
    // does. For the skipped kinds this means that both readers leave the same result behind.
    for (const auto& c : cases) {
        Writer w;
        auto k = w.ascii("k");
        w.top = w.dict({k}, {w.add(c.bytes)});
        EXPECT_EQ(binDict(w), xmlDict(std::string("<key>k</key>") + c.xml)) << c.name;
    }
}

TEST_F(BinaryPlistTest, UnreadableStringsAndKeysWithoutXmlForm) {
    Writer w;
    auto lone = w.add(std::string("\x62\xD8\x3C\x00\x41", 5));  // a high surrogate alone
    auto k = w.ascii("k"), n = w.integer(1), v = w.ascii("v");
    w.top = w.dict({k, n}, {lone, v});  // a number as a key: the entry is skipped
    // The lone surrogate turns into U+FFFD, EF BF BD in UTF-8, and the A after it is kept. The
    // literal is split because an A directly after \xBD would be read as another hex digit of the
    // escape.
    EXPECT_EQ(binDict(w),
              "{k=\"\xEF\xBF\xBD"
              "A\",}");
}

TEST_F(BinaryPlistTest, NestingIsCutWhereTheXmlReaderCutsIt) {
    for (int levels : {63, 64, 65, 66}) {
        Writer w;
        std::uint64_t inner = w.ascii("bottom");
        std::string xml = "<string>bottom</string>";
        // Builds both forms from the inside out, so the string ends up under the given number of
        // arrays, all within one dictionary.
        for (int i = 0; i < levels; ++i) {
            inner = w.array({inner});
            xml = "<array>" + xml + "</array>";
        }
        auto k = w.ascii("k");
        w.top = w.dict({k}, {inner});
        const std::string bin = binDict(w);
        EXPECT_EQ(bin, xmlDict("<key>k</key>" + xml)) << levels;
        // Agreement alone would not show where the cut falls. The string survives 63 arrays and is
        // gone from 64 on.
        EXPECT_EQ(bin.find("bottom") != std::string::npos, levels < 64) << levels;
    }
}

// {"a": <damage>, "b": "ok"}: a damaged value fails the whole file, so the
// result is empty rather than holding "b".
Writer withValue(const std::function<std::uint64_t(Writer&)>& value) {
    // The callback runs after three strings have been added, so its first object has index 3.
    // Callbacks that need a reference to themselves take it from objects.size() before adding. The
    // root dictionary goes in last.
    Writer w;
    auto a = w.ascii("a"), b = w.ascii("b"), ok = w.ascii("ok");
    auto v = value(w);
    w.top = w.dict({a, b}, {v, ok});
    return w;
}

TEST_F(BinaryPlistTest, DamagedFilesReadAsEmpty) {
    const Writer good = withValue([](Writer& w) { return w.ascii("x"); });
    // The undamaged file must read in full, otherwise the empty results below would prove nothing
    // about the damage.
    ASSERT_EQ(binDict(good), "{a=\"x\",b=\"ok\",}");
    const std::string base = good.build();
    // The trailer takes 32 bytes and the table one byte per object, as offsetSize is 1 here.
    const std::size_t table = base.size() - 32 - good.objects.size();

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](std::size_t fromEnd, std::uint64_t v, unsigned n) {
        std::string f = base;
        patch(&f, fromEnd, v, n);
        return f;
    };
    auto tail = [](const std::string& s, std::size_t n) { return s.substr(0, s.size() - n); };
    cases.push_back({"header only", "bplist00"});
    cases.push_back({"truncated trailer", tail(base, 1)});
    cases.push_back({"another version", "bplist01" + base.substr(8)});
    cases.push_back({"ref size 3", patched(kRefSizeAt, 3, 1)});
    cases.push_back({"offset size 0", patched(kOffsetSizeAt, 0, 1)});
    cases.push_back({"object count huge", patched(kCountAt, 1ull << 40, 8)});
    // The file has five objects, so a sixth offset would have to come from the trailer.
    cases.push_back({"object count past the offset table", patched(kCountAt, 6, 8)});
    // Valid indexes run from 0 to 4, which makes 5 the first one out of range.
    cases.push_back({"top object past the count", patched(kTopAt, 5, 8)});
    cases.push_back({"offset table in the header", patched(kTableAt, 4, 8)});
    cases.push_back({"offset table past the end", patched(kTableAt, base.size(), 8)});
    {
        std::string f = base;
        // Entry 3 of the table belongs to "x", the object added after "a", "b" and "ok".
        f[table + 3] = static_cast<char>(table);  // the value "x" at the offset table
        cases.push_back({"offset past the objects", f});
        f[table + 3] = 2;
        cases.push_back({"offset into the header", f});
    }
    auto damaged = [&](const char* name, const std::function<std::uint64_t(Writer&)>& value) {
        cases.push_back({name, withValue(value).build()});
    };
    damaged("ref past the count", [](Writer& w) { return w.array({99}); });
    // objects.size() is read before the array is added and so equals the array's own index.
    damaged("self-referencing array", [](Writer& w) { return w.array({w.objects.size()}); });
    // The first array points ahead to an object that does not exist yet, and the second points
    // back. The index of the first is returned as the value.
    damaged("two arrays in a loop", [](Writer& w) {
        auto first = w.objects.size();
        w.array({first + 1});
        w.array({first});
        return first;
    });
    damaged("dictionary holding itself", [](Writer& w) {
        auto self = w.objects.size();
        return w.dict({0}, {self});
    });
    // The count is a four-byte integer, 0x7FFFFFFF elements, with a single byte of data behind it.
    damaged("array longer than the file",
            [](Writer& w) { return w.add(std::string("\xAF\x12\x7F\xFF\xFF\xFF", 6) + "\x00"); });
    // The count slot holds a real, marker 0x22, where an integer belongs.
    damaged("length that is no integer",
            [](Writer& w) { return w.add(std::string("\x5F\x22\x00\x00\x00\x05", 6) + "hello"); });
    // The length is 1 and its one character is present, yet a count stored as a 16-byte integer is
    // refused.
    damaged("length of 16 bytes",
            [](Writer& w) { return w.add("\x5F\x14" + bigEndian(0, 8) + bigEndian(1, 8) + "h"); });
    damaged("dictionary key past the count", [](Writer& w) { return w.dict({77}, {0}); });
    // Containers shared at every level: 2^70 paths through 70 objects.
    damaged("shared containers", [](Writer& w) {
        std::uint64_t inner = w.ascii("leaf");
        for (int i = 0; i < 70; ++i) inner = w.array({inner, inner});
        return inner;
    });
    // The last object runs into the offset table.
    auto lastObject = [&](const char* name, const std::string& bytes) {
        // The value has to be the last object, directly before the offset table. The dictionary is
        // therefore added first, as object 3, and refers ahead to object 4, which is size() + 1 at
        // that moment.
        Writer w;
        auto a = w.ascii("a"), b = w.ascii("b"), ok = w.ascii("ok");
        w.top = w.dict({a, b}, {w.objects.size() + 1, ok});
        w.add(bytes);
        cases.push_back({name, w.build()});
    };
    // Three UTF-16 units need six bytes and only five are there.
    lastObject("UTF-16 odd length", std::string("\x63\x00\x41\x00\x42\x00", 6));
    // The marker 0x5E announces 14 characters, but five follow, so the rest would have to come
    // from the offset table.
    lastObject("ASCII past the objects", std::string("\x5E", 1) + "short");
    lastObject("integer cut short", std::string("\x13\x00\x00\x00", 4));
    lastObject("128-bit integer cut short", "\x14" + bigEndian(0, 8));
    lastObject("real cut short", std::string("\x23\x3F\xF8", 3));
    lastObject("length cut short", std::string("\x5F\x13\x00", 3));

    for (const auto& c : cases) {
        const std::string path = write("bad.plist", c.bytes);
        EXPECT_EQ(readDict(path), "{}") << c.name;
        EXPECT_EQ(readArray(path), "[]") << c.name;
        // The reader alone, on an exact-size copy.
        std::vector<unsigned char> exact(c.bytes.begin(), c.bytes.end());
        // The file readers above turn damage into an empty container, while the parser itself
        // reports it as null. The vector's data ends with the file's last byte, so a read past the
        // end leaves it. The 64 is the depth at which the nesting test sees the cut.
        EXPECT_EQ(gxReadBinaryPlist(exact.data(), exact.size(), 64), nullptr) << c.name;
    }
}

}  // namespace
