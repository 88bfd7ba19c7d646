#pragma once
// The product's classes and shared tree, started once for the whole
// benchmark program: every product benchmark shares the one application.
namespace ziqbench {

bool startProduct();

// The process's resident pages, in bytes; 0 when they cannot be read.
double residentBytes();

} // namespace ziqbench
