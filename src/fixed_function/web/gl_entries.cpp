// The GL and GLU entry points of the web build: the show's OpenGL 1.1 calls land in the fixed-
// function layer, which draws with WebGL. Names the layer does not define stay WebGL's own.
#include <GL/gl.h>
#include <GL/glu.h>

#include "fixed_function/gl_fixed_function.h"

extern "C" {
#define LF_GL(type, name, parameters, arguments) \
    type gl##name parameters {                   \
        return ffgl::name arguments;             \
    }
#define LF_GLU(type, name, parameters, arguments) \
    type glu##name parameters {                   \
        return ffgl::name arguments;              \
    }
#include "fixed_function/gl_fixed_function_entries.h"
#undef LF_GLU
#undef LF_GL

// The layer always modulates the texture by the colour, as GL's default environment does. The
// combiner environments are set only where the context lists their extension, which no WebGL
// context does.
void glTexEnvi(GLenum, GLenum, GLint) {}
void glTexEnvfv(GLenum, GLenum, const GLfloat*) {}
}  // extern "C"
