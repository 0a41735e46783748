#include "blend/stick.h"

#include <gtest/gtest.h>
