// Precompiled for the test programs: the libraries' headers and GoogleTest's.
#pragma once
#include "cmake/pch/common.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>
