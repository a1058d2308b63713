#pragma once

// A two-component vector in screen pixels (y grows downwards).
struct cVector2 {
    double x = 0;
    double y = 0;
};
