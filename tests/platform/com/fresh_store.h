// The private folder of a test program; the registry store VZ_REGISTRY lies in it.
#pragma once

#include <string>

const std::string& TestFolder();
