// Interface objects are records whose first members are function-table pointers: the address of
// each member is one interface pointer. Every table entry steps back from that member to the
// record.
#pragma once

#include <stddef.h>

namespace ratebound {

// The record that holds the interface pointer `iface` as its member at MemberOffset.
template <typename Record, size_t MemberOffset, typename Interface>
inline Record* recordOf(Interface* iface) {
  return reinterpret_cast<Record*>(reinterpret_cast<char*>(iface) - MemberOffset);
}

// The interface pointer that a table-pointer member of a record stands for.
template <typename Interface, typename Member>
inline Interface* interfaceOf(Member* tableMember) {
  return reinterpret_cast<Interface*>(tableMember);
}

}  // namespace ratebound
