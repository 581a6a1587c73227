#pragma once
// Base of every service record (requests, replies, shared data records).
//
// A record class lists its fields in a table (name, kind, member) of its own;
// the JSON writer and readers walk the table of the record's own class first
// and then those of its ancestors, so the field names are the JSON keys.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace service {

using Json = nlohmann::json;
// "Nothing" and the empty text are different values on the wire: a text field
// holding nothing is left out of the JSON, an empty one is written as "".
using Text = std::optional<std::string>;
// An array or other plain JSON value kept as the server sent it.
using JsonValue = std::optional<Json>;

enum class FieldKind {
    Int,          // int32_t
    Long,         // int64_t
    Double,       // double
    Bool,         // bool
    Text,         // Text
    Array,        // JsonValue holding a JSON array
    Object,       // JsonValue holding any JSON value
    Record,       // std::shared_ptr<R>, filled by hand by the code that builds the record
    RecordArray,  // std::optional<std::vector<std::shared_ptr<R>>>, filled by hand
    Foreign,      // std::shared_ptr<void>: a slot for an object the JSON cannot carry
};

class Record;

// What a Record, RecordArray or Foreign field holds, as far as the writer cares.
enum class Holding { Nothing, Empty, Something };

struct FieldInfo {
    const char* name;
    FieldKind kind;
    void* (*address)(Record&);
    Holding (*holding)(const Record&);
};

struct ClassInfo {
    const char* name;
    const ClassInfo* parent;  // nullptr for a class directly below the root
    std::vector<FieldInfo> fields;

    // True when this class is `other` or derives from it.
    bool isKindOf(const ClassInfo& other) const;
};

class Record {
  public:
    virtual ~Record() = default;
    // The record's own (most derived) class.
    virtual const ClassInfo& classInfo() const = 0;

    // Typed access to a field found in a table walk; the kind must match.
    template <class T>
    T& field(const FieldInfo& f) {
        return *static_cast<T*>(f.address(*this));
    }
    template <class T>
    const T& field(const FieldInfo& f) const {
        return *static_cast<const T*>(f.address(const_cast<Record&>(*this)));
    }
};

namespace detail {

template <class T>
struct IsSharedRecord : std::false_type {};
template <class R>
struct IsSharedRecord<std::shared_ptr<R>> : std::is_base_of<Record, R> {};

template <class T>
struct IsRecordVector : std::false_type {};
template <class R>
struct IsRecordVector<std::optional<std::vector<std::shared_ptr<R>>>> : std::is_base_of<Record, R> {
};

template <FieldKind K, class T>
constexpr bool kindMatches() {
    if constexpr (K == FieldKind::Int) return std::is_same_v<T, int32_t>;
    if constexpr (K == FieldKind::Long) return std::is_same_v<T, int64_t>;
    if constexpr (K == FieldKind::Double) return std::is_same_v<T, double>;
    if constexpr (K == FieldKind::Bool) return std::is_same_v<T, bool>;
    if constexpr (K == FieldKind::Text) return std::is_same_v<T, Text>;
    if constexpr (K == FieldKind::Array || K == FieldKind::Object)
        return std::is_same_v<T, JsonValue>;
    if constexpr (K == FieldKind::Record) return IsSharedRecord<T>::value;
    if constexpr (K == FieldKind::RecordArray) return IsRecordVector<T>::value;
    if constexpr (K == FieldKind::Foreign) return std::is_same_v<T, std::shared_ptr<void>>;
    return false;
}

template <class C, auto M>
void* fieldAddress(Record& r) {
    return &(static_cast<C&>(r).*M);
}

template <class C, auto M>
Holding fieldHolding(const Record& r) {
    const auto& v = static_cast<const C&>(r).*M;
    using T = std::remove_cvref_t<decltype(v)>;
    if constexpr (IsRecordVector<T>::value) {
        if (!v) return Holding::Nothing;
        return v->empty() ? Holding::Empty : Holding::Something;
    } else if constexpr (IsSharedRecord<T>::value || std::is_same_v<T, std::shared_ptr<void>>) {
        return v ? Holding::Something : Holding::Nothing;
    } else {
        return Holding::Something;
    }
}

template <class C, FieldKind K, auto M>
FieldInfo makeField(const char* name) {
    using T = std::remove_cvref_t<decltype(std::declval<C&>().*M)>;
    static_assert(kindMatches<K, T>(), "field kind does not match the member's type");
    return FieldInfo{name, K, &fieldAddress<C, M>, &fieldHolding<C, M>};
}

}  // namespace detail

}  // namespace service

// In a record class body: declares the class's table and answers it.
#define SERVICE_RECORD(Name)                                 \
  public:                                                    \
    static const ::service::ClassInfo& Class();              \
    const ::service::ClassInfo& classInfo() const override { \
        return Class();                                      \
    }

// One entry of a field table: the member's name is the JSON key.
#define SERVICE_FIELD(Class, Kind, member) \
    ::service::detail::makeField<Class, ::service::FieldKind::Kind, &Class::member>(#member)

// Defines Name::Class() for a class below Parent; the fields follow in
// declaration order.
#define SERVICE_CLASS(Name, Parent, ...)                                                \
    const ::service::ClassInfo& Name::Class() {                                         \
        static const ::service::ClassInfo info{#Name, &Parent::Class(), {__VA_ARGS__}}; \
        return info;                                                                    \
    }

// The same for a class directly below the root.
#define SERVICE_ROOT_CLASS(Name, ...)                                          \
    const ::service::ClassInfo& Name::Class() {                                \
        static const ::service::ClassInfo info{#Name, nullptr, {__VA_ARGS__}}; \
        return info;                                                           \
    }
