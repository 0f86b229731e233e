#pragma once
// The object module's table functions: its type record's two constructors'
// entries, its print callback, its rules and its measure readers, and the
// factories, class operations, encoders and operations of its program
// graph.
namespace rex {
class FunctionTable;
}

namespace zt::guest::objects {

void RegisterObjectsServices(rex::FunctionTable& table);

}  // namespace zt::guest::objects
