// A field reached from a record through member pointers and array indexes,
// all fixed at compile time: MemberPath<&Record::member>,
// MemberPath<&Record::array, 2> or MemberPath<&Record::block, &Block::inner, 0>.
// Tables of rows name their fields this way, so that each row knows its
// field's exact type and a row for a field that does not exist does not
// compile.
#pragma once

#include <cstddef>
#include <type_traits>

namespace velorin {

template <class Member>
struct MemberOf;
template <class Record, class T>
struct MemberOf<T Record::*> {
    using RecordType = Record;
    using FieldType = T;
};

namespace memberpath {

// One step: a member pointer, or an index into an array.
template <auto Step, class Object>
constexpr auto& step(Object& object)
{
    if constexpr (std::is_member_object_pointer_v<decltype(Step)>) {
        return object.*Step;
    } else {
        static_assert(std::is_array_v<Object>, "an index step needs an array");
        static_assert(Step >= 0 && static_cast<size_t>(Step) < std::extent_v<Object>,
                      "index outside the array");
        return object[Step];
    }
}

template <class Object>
constexpr Object& follow(Object& object)
{
    return object;
}

template <auto Step, auto... Rest, class Object>
constexpr auto& follow(Object& object)
{
    return follow<Rest...>(step<Step>(object));
}

}  // namespace memberpath

template <auto First, auto... Rest>
struct MemberPath {
    static_assert(std::is_member_object_pointer_v<decltype(First)>, "a path starts with a member pointer");
    using Record = typename MemberOf<decltype(First)>::RecordType;
    using Type =
        std::remove_reference_t<decltype(memberpath::follow<First, Rest...>(std::declval<Record&>()))>;

    static constexpr Type& in(Record& record) { return memberpath::follow<First, Rest...>(record); }
    static constexpr const Type& in(const Record& record)
    {
        return memberpath::follow<First, Rest...>(record);
    }
};

}  // namespace velorin
