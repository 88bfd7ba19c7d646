#pragma once
// The product's classes and shared tree, started once for the whole
// benchmark program: every product benchmark shares the one application.
namespace ziqbench {

bool startProduct();

} // namespace ziqbench
