// The GL 1.1 and GLU entry points of the fixed-function layer, each written once: its return
// type, name, parameters and the arguments it passes on. gl_fixed_function.h declares them in
// namespace ffgl; the web build's gl*/glu* symbols (web/gl_entries.cpp) forward to them.
//   LF_GL(type, Name, (parameters), (arguments))   ffgl::Name, reached as glName
//   LF_GLU(type, Name, (parameters), (arguments))  ffgl::Name, reached as gluName
// No include guard: it is read once per expansion.

// --- state
LF_GL(void, Enable, (GLenum cap), (cap))
LF_GL(void, Disable, (GLenum cap), (cap))
LF_GL(GLboolean, IsEnabled, (GLenum cap), (cap))
LF_GL(void, BlendFunc, (GLenum source, GLenum destination), (source, destination))
LF_GL(void, DepthFunc, (GLenum func), (func))
LF_GL(void, DepthMask, (GLboolean flag), (flag))
LF_GL(void, CullFace, (GLenum mode), (mode))
LF_GL(void, FrontFace, (GLenum mode), (mode))
LF_GL(void, ColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),
      (red, green, blue, alpha))
LF_GL(void, PolygonOffset, (GLfloat factor, GLfloat units), (factor, units))
LF_GL(void, Viewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
LF_GL(void, Scissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
LF_GL(void, ClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha),
      (red, green, blue, alpha))
LF_GL(void, ClearDepth, (GLdouble depth), (depth))
LF_GL(void, Clear, (GLbitfield mask), (mask))
LF_GL(void, ShadeModel, (GLenum mode), (mode))
LF_GL(void, Hint, (GLenum target, GLenum mode), (target, mode))
LF_GL(void, Fogf, (GLenum name, GLfloat value), (name, value))
LF_GL(void, Fogi, (GLenum name, GLint value), (name, value))
LF_GL(void, Fogfv, (GLenum name, const GLfloat* values), (name, values))
LF_GL(void, PushAttrib, (GLbitfield mask), (mask))  // the pop restores the groups named
LF_GL(void, PopAttrib, (), ())
LF_GL(void, PushClientAttrib, (GLbitfield mask), (mask))
LF_GL(void, PopClientAttrib, (), ())
LF_GL(void, PixelStorei, (GLenum name, GLint value), (name, value))
LF_GL(void, PixelTransferf, (GLenum name, GLfloat value),
      (name, value))  // only the identity transfer is supported
LF_GL(void, PixelTransferi, (GLenum name, GLint value), (name, value))
LF_GL(void, Flush, (), ())
LF_GL(void, Finish, (), ())
LF_GL(GLenum, GetError, (), ())
LF_GL(void, GetFloatv, (GLenum name, GLfloat* values), (name, values))
LF_GL(void, GetIntegerv, (GLenum name, GLint* values), (name, values))
LF_GL(void, GetDoublev, (GLenum name, GLdouble* values), (name, values))
LF_GL(const GLubyte*, GetString, (GLenum name), (name))
LF_GL(void, DrawBuffer, (GLenum mode), (mode))
LF_GL(void, ReadBuffer, (GLenum mode), (mode))

// --- matrices
LF_GL(void, MatrixMode, (GLenum mode), (mode))
LF_GL(void, LoadIdentity, (), ())
LF_GL(void, LoadMatrixf, (const GLfloat* m), (m))
LF_GL(void, LoadMatrixd, (const GLdouble* m), (m))
LF_GL(void, MultMatrixf, (const GLfloat* m), (m))
LF_GL(void, MultMatrixd, (const GLdouble* m), (m))
LF_GL(void, PushMatrix, (), ())
LF_GL(void, PopMatrix, (), ())
LF_GL(void, Translatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
LF_GL(void, Translated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))
LF_GL(void, Rotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))
LF_GL(void, Rotated, (GLdouble angle, GLdouble x, GLdouble y, GLdouble z), (angle, x, y, z))
LF_GL(void, Scalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
LF_GL(void, Scaled, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))
LF_GL(void, Ortho,
      (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near, GLdouble far),
      (left, right, bottom, top, near, far))
LF_GL(void, Frustum,
      (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near, GLdouble far),
      (left, right, bottom, top, near, far))
LF_GLU(void, Perspective, (GLdouble fovy, GLdouble aspect, GLdouble near, GLdouble far),
       (fovy, aspect, near, far))
LF_GLU(void, LookAt,
       (GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX, GLdouble centreY,
        GLdouble centreZ, GLdouble upX, GLdouble upY, GLdouble upZ),
       (eyeX, eyeY, eyeZ, centreX, centreY, centreZ, upX, upY, upZ))
LF_GLU(void, Ortho2D, (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top),
       (left, right, bottom, top))

// --- immediate mode
LF_GL(void, Begin, (GLenum mode), (mode))
LF_GL(void, End, (), ())
LF_GL(void, Vertex2f, (GLfloat x, GLfloat y), (x, y))
LF_GL(void, Vertex2i, (GLint x, GLint y), (x, y))
LF_GL(void, Vertex2d, (GLdouble x, GLdouble y), (x, y))
LF_GL(void, Vertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
LF_GL(void, Vertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))
LF_GL(void, Vertex3fv, (const GLfloat* v), (v))
LF_GL(void, Vertex3dv, (const GLdouble* v), (v))
LF_GL(void, Color3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))
LF_GL(void, Color3d, (GLdouble r, GLdouble g, GLdouble b), (r, g, b))
LF_GL(void, Color3ub, (GLubyte r, GLubyte g, GLubyte b), (r, g, b))
LF_GL(void, Color3fv, (const GLfloat* v), (v))
LF_GL(void, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
LF_GL(void, Color4d, (GLdouble r, GLdouble g, GLdouble b, GLdouble a), (r, g, b, a))
LF_GL(void, Color4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), (r, g, b, a))
LF_GL(void, Color4fv, (const GLfloat* v), (v))
LF_GL(void, TexCoord2f, (GLfloat s, GLfloat t), (s, t))
LF_GL(void, TexCoord2d, (GLdouble s, GLdouble t), (s, t))
LF_GL(void, TexCoord2fv, (const GLfloat* v), (v))
LF_GL(void, Normal3f, (GLfloat x, GLfloat y, GLfloat z),
      (x, y, z))  // kept for lists; lighting is not supported
LF_GL(void, Normal3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))

// --- vertex arrays (read from client memory at draw time)
LF_GL(void, EnableClientState, (GLenum array), (array))
LF_GL(void, DisableClientState, (GLenum array), (array))
LF_GL(void, VertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),
      (size, type, stride, pointer))
LF_GL(void, ColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),
      (size, type, stride, pointer))
LF_GL(void, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),
      (size, type, stride, pointer))
LF_GL(void, DrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))

// --- display lists (immediate mode, colours, matrices and binds are recorded)
LF_GL(GLuint, GenLists, (GLsizei range), (range))
LF_GL(void, DeleteLists, (GLuint list, GLsizei range), (list, range))
LF_GL(void, NewList, (GLuint list, GLenum mode), (list, mode))
LF_GL(void, EndList, (), ())
LF_GL(void, CallList, (GLuint list), (list))
LF_GL(void, CallLists, (GLsizei n, GLenum type, const void* lists), (n, type, lists))
LF_GL(void, ListBase, (GLuint base), (base))

// --- textures
LF_GL(void, GenTextures, (GLsizei n, GLuint* textures), (n, textures))
LF_GL(void, DeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))
LF_GL(void, BindTexture, (GLenum target, GLuint texture), (target, texture))
LF_GL(void, TexParameteri, (GLenum target, GLenum name, GLint value),
      (target, name, value))  // GL_GENERATE_MIPMAP included
LF_GL(void, TexParameterf, (GLenum target, GLenum name, GLfloat value), (target, name, value))
LF_GL(void, TexParameterfv, (GLenum target, GLenum name, const GLfloat* values),
      (target, name, values))  // the border colour included
LF_GL(void, GetTexParameteriv, (GLenum target, GLenum name, GLint* values), (target, name, values))
LF_GL(void, GetTexParameterfv, (GLenum target, GLenum name, GLfloat* values),
      (target, name, values))
LF_GL(void, TexEnvi, (GLenum target, GLenum name, GLint value),
      (target, name, value))  // modulation, or the combiners of one unit
LF_GL(void, TexEnvfv, (GLenum target, GLenum name, const GLfloat* values), (target, name, values))
LF_GL(void, TexImage2D,
      (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
       GLint border, GLenum format, GLenum type, const void* pixels),
      (target, level, internalFormat, width, height, border, format, type, pixels))
LF_GL(void, TexSubImage2D,
      (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
       GLenum type, const void* pixels),
      (target, level, x, y, width, height, format, type, pixels))
LF_GL(void, CopyTexSubImage2D,
      (GLenum target, GLint level, GLint x, GLint y, GLint sourceX, GLint sourceY, GLsizei width,
       GLsizei height),
      (target, level, x, y, sourceX, sourceY, width, height))
LF_GL(void, ReadPixels,
      (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels),
      (x, y, width, height, format, type, pixels))  // GL_RGB and GL_RGBA in unsigned bytes

// --- framebuffer objects (the binding belongs to the virtual context)
LF_GL(void, GenFramebuffers, (GLsizei n, GLuint* framebuffers), (n, framebuffers))
LF_GL(void, DeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))
LF_GL(void, BindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))
LF_GL(GLenum, CheckFramebufferStatus, (GLenum target), (target))
LF_GL(void, FramebufferRenderbuffer,
      (GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer),
      (target, attachment, renderbufferTarget, renderbuffer))
LF_GL(void, GenRenderbuffers, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers))
LF_GL(void, DeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))
LF_GL(void, BindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))
LF_GL(void, RenderbufferStorage, (GLenum target, GLenum format, GLsizei width, GLsizei height),
      (target, format, width, height))
