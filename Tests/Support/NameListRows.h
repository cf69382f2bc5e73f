#pragma once
// The checked-in name list as a module's binding tests read it: the
// "module <name> <class> <method>" rows of one module, in the list's order,
// each as "<class>::<method>". A list that cannot be read fails the test.
#include <string>
#include <vector>

std::vector<std::string> NameListRowsOfModule(const std::string& module);
