// A small converter for the benchmarks: plain BIF text (network, variable
// and probability blocks) to the library's text net format, so that nets
// published only as plain BIF can be read with the library's own reader.
// It is a benchmark tool, not a reader of the library.
#pragma once
#include <string>

// The text net of `bif`, or an empty text with `error` set.  Names and
// state names are made legal (characters outside letters, digits and '_'
// become '_', a leading digit gets a prefix, at most 30 characters, unique).
// Tables are laid out with the first parent slowest and the node's states
// fastest; rows the file leaves out take its `default` row, else uniform.
std::string BifToNetText(const std::string& bif, std::string* error);
