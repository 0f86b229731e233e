#pragma once
// Lays the object module's data from the registry's values: the console
// copies of its texts, the rule names, the tables of rule functions and of
// measure readers, measure 89's table, and the reporter's channel modes
// and sinks (none), and the program graph's class tables and tables. The
// module's owner, or a test, calls it before driving the module.
namespace rex {
class Memory;
}

namespace zt::guest::objects {

void LayObjectModuleData(const rex::Memory& memory);

}  // namespace zt::guest::objects
