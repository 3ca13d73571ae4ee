#pragma once
// map_program_code: the program's own code and constants made present in its address space at
// once, before anything runs. Each first touch of a code page otherwise faults (the kernel maps a
// few pages around it each time), and a small grid's whole run makes some seventy such faults,
// dear where the machine is virtual; one call maps every page for less than ten of them. Only a
// hint: where the kernel does not offer it, the pages fault in as before.
namespace pluvo {

void map_program_code();

}  // namespace pluvo
