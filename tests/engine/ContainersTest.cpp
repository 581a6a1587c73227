/*
 * Checks the engine's containers and its string class by their visible effects: capacity, order,
 * contents and, above all, the retain counts of the objects put in. An object made with new starts
 * with one reference that belongs to the test, so the expected counts are that one plus one for
 * each container holding it. The tests release what new and copy() gave them, but not what
 * create() returned.
 */
#include <string>

#include "EngineTestSupport.h"
#include "engine/GxArray.h"
#include "engine/GxDictionary.h"
#include "engine/GxSet.h"
#include "engine/GxString.h"

using namespace gx;

namespace {

class ContainersTest : public gxtest::EngineTest {};

TEST_F(ContainersTest, LowLevelArrayGrowsByDoubling) {
    gxArray* arr = gxArrayNew(0);
    // A requested capacity of 0 still gives room for one element. The three appends then take max
    // through 1, 2 and 4.
    EXPECT_EQ(arr->max, 1u);
    GxObject* objs[3] = {new GxObject(), new GxObject(), new GxObject()};
    gxArrayAppendObjectWithResize(arr, objs[0]);
    EXPECT_EQ(arr->max, 1u);
    gxArrayAppendObjectWithResize(arr, objs[1]);
    EXPECT_EQ(arr->max, 2u);
    gxArrayAppendObjectWithResize(arr, objs[2]);
    EXPECT_EQ(arr->max, 4u);
    EXPECT_EQ(objs[0]->retainCount(), 2u);
    EXPECT_EQ(gxArrayGetIndexOfObject(arr, objs[2]), 2u);
    GxObject* stranger = new GxObject();
    // The largest unsigned value means "not found", so an index must be compared with it before
    // use.
    EXPECT_EQ(gxArrayGetIndexOfObject(arr, stranger), 0xffffffffu);
    gxArrayFree(arr);
    // Freeing clears the caller's variable and gives back the array's reference to each element,
    // which is why the counts drop from 2 to 1 below.
    EXPECT_EQ(arr, nullptr);
    for (GxObject* o : objs) {
        EXPECT_EQ(o->retainCount(), 1u);
        o->release();
    }
    stranger->release();
}

TEST_F(ContainersTest, CArrayAlwaysHasRoomForNextAppend) {
    gxCArray* arr = gxCArrayNew(0);
    int a, b, c;
    gxCArrayAppendValue(arr, &a);
    // One value is stored and there is already a second slot, whereas the object array above still
    // had max 1 after its first append.
    EXPECT_EQ(arr->max, 2u);
    gxCArrayAppendValue(arr, &b);
    gxCArrayAppendValue(arr, &c);
    gxCArrayRemoveValue(arr, &b);
    ASSERT_EQ(arr->num, 2u);
    // With b gone, c moves from index 2 to 1, so an index kept across a removal may point at
    // another value.
    EXPECT_EQ(arr->arr[1], &c);
    EXPECT_TRUE(gxCArrayContainsValue(arr, &a));
    EXPECT_FALSE(gxCArrayContainsValue(arr, &b));
    gxCArrayFree(arr);
}

TEST_F(ContainersTest, ArrayInsertRemoveAndReleaseFlag) {
    GxArray* arr = GxArray::create();
    GxString* a = GxString::create("a");
    GxString* b = GxString::create("b");
    GxString* c = GxString::create("c");
    arr->addObject(a);
    arr->insertObject(c, 1);  // index == count appends
    // Inserting at an occupied index shifts the rest up: c goes from 1 to 2.
    arr->insertObject(b, 1);
    ASSERT_EQ(arr->count(), 3u);
    EXPECT_EQ(arr->objectAtIndex(0), a);
    EXPECT_EQ(arr->objectAtIndex(1), b);
    EXPECT_EQ(arr->objectAtIndex(2), c);

    unsigned int rc = b->retainCount();
    arr->removeObject(b, false);
    EXPECT_EQ(b->retainCount(), rc) << "releaseObj false keeps the reference";
    b->release();  // the one the array no longer holds
    // Only a and c are left here, so this removes index 1, which is c.
    arr->removeObjectAtIndex(arr->count() - 1);
    EXPECT_EQ(arr->count(), 1u);
    EXPECT_FALSE(arr->containsObject(c));
}

TEST_F(ContainersTest, ArrayCopyIsDeep) {
    GxArray* arr = GxArray::create();
    arr->addObject(GxString::create("x"));
    arr->addObject(GxString::create("y"));
    GxArray* copy = GxArray::createWithArray(arr);
    ASSERT_EQ(copy->count(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->objectAtIndex(i), arr->objectAtIndex(i));
        EXPECT_TRUE(copy->objectAtIndex(i)->isEqual(arr->objectAtIndex(i)));
        // The copied array holds the only reference to each new element. A count of 2 would mean
        // the creation reference was never given up and the element would leak.
        EXPECT_EQ(copy->objectAtIndex(i)->retainCount(), 1u);
    }
}

TEST_F(ContainersTest, CopiesLeaveOutElementsThatCannotBeCopied) {
    GxObject* plain = new GxObject();  // its copy is null
    GxArray* arr = GxArray::create();
    arr->addObject(GxString::create("x"));
    arr->addObject(plain);
    arr->addObject(GxString::create("y"));
    GxArray* copy = GxArray::createWithArray(arr);
    ASSERT_EQ(copy->count(), 2u);
    // The skipped element leaves no gap: y was at index 2 in the source and is at 1 in the copy.
    EXPECT_STREQ(static_cast<GxString*>(copy->objectAtIndex(1))->getCString(), "y");

    GxDictionary* d = GxDictionary::create();
    d->setObject(plain, "plain");
    d->setObject(GxString::create("v"), "kept");
    GxDictionary* dcopy = static_cast<GxDictionary*>(d->copy());
    EXPECT_EQ(dcopy->count(), 1u);
    EXPECT_EQ(dcopy->objectForKey("plain"), nullptr);
    EXPECT_NE(dcopy->objectForKey("kept"), nullptr);
    dcopy->release();
    plain->release();
}

TEST_F(ContainersTest, DictionaryReplacementAndOrder) {
    GxDictionary* d = GxDictionary::create();
    EXPECT_EQ(d->objectForKey("a"), nullptr);
    // A missing key gives null from objectForKey but a usable string object from valueForKey, so
    // the result can be dereferenced without a check.
    EXPECT_STREQ(d->valueForKey("missing")->getCString(), "");

    GxString* v1 = GxString::create("1");
    GxString* v2 = GxString::create("2");
    GxString* v3 = GxString::create("3");
    unsigned int rc = v1->retainCount();
    d->setObject(v1, "a");
    d->setObject(v1, "a");
    EXPECT_EQ(v1->retainCount(), rc + 1) << "same object, same key: one reference";
    d->setObject(v2, "b");
    d->setObject(v3, "a");  // replaces and moves "a" to the end
    EXPECT_EQ(v1->retainCount(), rc);
    std::string order;
    GXDICT_FOREACH(d, el) {
        order += el->getStrKey();
    }
    EXPECT_EQ(order, "ba");
    EXPECT_EQ(d->objectForKey("a"), v3);
    // The first string key made this a string dictionary, so a lookup by integer finds nothing.
    EXPECT_EQ(d->objectForKey(7), nullptr) << "wrong key kind";

    d->removeObjectForKey("b");
    EXPECT_EQ(d->count(), 1u);
    d->removeAllObjects();
    EXPECT_EQ(d->count(), 0u);
    EXPECT_EQ(d->getType(), GxDictionary::kGxDictStr) << "the kind stays";
}

TEST_F(ContainersTest, DictionaryLongKeysKeepTheirTail) {
    GxDictionary* d = GxDictionary::create();
    std::string key(300, 'k');
    key.replace(0, 44, std::string(44, 'h'));  // the head that is dropped
    d->setObject(GxString::create("v"), key);
    d->setObject(GxString::create("w"), key);
    EXPECT_EQ(d->count(), 1u) << "one stored key, one entry";
    // Of the 300 characters only the last 256 are stored, and a lookup does not shorten its
    // argument. The full key therefore misses, while the part from position 44 on matches.
    EXPECT_EQ(d->objectForKey(key), nullptr);
    ASSERT_NE(d->objectForKey(key.substr(44)), nullptr);
    EXPECT_STREQ(d->valueForKey(key.substr(44))->getCString(), "w");
}

TEST_F(ContainersTest, DictionaryIntKeysAndCopy) {
    GxDictionary* d = GxDictionary::create();
    d->setObject(GxString::create("one"), 1);
    d->setObject(GxString::create("two"), 2);
    GxDictionary* copy = static_cast<GxDictionary*>(d->copy());
    ASSERT_EQ(copy->count(), 2u);
    // The copy holds new objects with equal text, not shared ones.
    EXPECT_NE(copy->objectForKey(1), d->objectForKey(1));
    EXPECT_TRUE(copy->objectForKey(2)->isEqual(d->objectForKey(2)));
    copy->release();
}

TEST_F(ContainersTest, SetOrdersByAddressAndOwnsMembers) {
    GxSet* s = GxSet::create();
    GxObject* a = new GxObject();
    GxObject* b = new GxObject();
    s->addObject(a);
    s->addObject(b);
    EXPECT_EQ(a->retainCount(), 2u);
    GxSet* copy = s->copy();
    // Unlike the array and dictionary copies, a set copy shares its members: one reference for the
    // test and one for each of the two sets.
    EXPECT_EQ(a->retainCount(), 3u);
    copy->release();
    GxObject* prev = nullptr;
    for (GxObject* o : *s) {
        // Iteration follows the addresses, not the order of insertion, and the strict comparison
        // also rules out duplicates.
        EXPECT_LT(prev, o);
        prev = o;
    }
    s->removeObject(a);
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_FALSE(s->containsObject(a));
    a->release();
    b->release();
}

TEST_F(ContainersTest, StringValues) {
    // boolValue goes by the text, not by the number: "0" and "false" are false, yet "0.0" and
    // "False" are true. The numeric reads take the leading number and ignore the rest, so "12abc"
    // gives 12 and "abc" gives 0.
    struct Case {
        const char* text;
        bool b;
        int i;
        float f;
    } cases[] = {{"", false, 0, 0.0f},     {"0", false, 0, 0.0f},   {"false", false, 0, 0.0f},
                 {"False", true, 0, 0.0f}, {"1", true, 1, 1.0f},    {"no", true, 0, 0.0f},
                 {"0.0", true, 0, 0.0f},   {"12abc", true, 12, 12}, {"abc", true, 0, 0.0f},
                 {"2.5", true, 2, 2.5f}};
    for (const Case& c : cases) {
        GxString s(c.text);
        EXPECT_EQ(s.boolValue(), c.b) << c.text;
        EXPECT_EQ(s.intValue(), c.i) << c.text;
        EXPECT_FLOAT_EQ(s.floatValue(), c.f) << c.text;
    }
    GxString a("x"), b("x");
    GxObject o;
    // Two separate objects are equal when their text matches, and an object that is not a string
    // compares unequal.
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&o));
}

}  // namespace
