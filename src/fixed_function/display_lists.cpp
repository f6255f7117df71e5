// Display lists: the calls a list records, played back in place.
#include "fixed_function/fixed_function_internal.h"

namespace ffgl {
namespace detail {

// List name 0 is never a list, so a zero in `L.recording` can stand for "none being compiled".
bool Recording() {
    return L.recording != 0;
}
// Recordable calls start with `if (Record(...)) return;`. Outside a list nothing is stored and
// false lets the call run; under GL_COMPILE_AND_EXECUTE the op is stored and false still lets it
// run.
bool Record(ListOpKind kind, GLenum e1, GLenum e2, float a, float b, float c, float d) {
    if (!Recording()) return false;
    L.lists[L.recording].push_back(ListOp{kind, e1, e2, {a, b, c, d}});
    return !L.executeWhileRecording;
}

}  // namespace detail

using namespace detail;

// --- display lists

GLuint GenLists(GLsizei range) {
    if (range <= 0) return 0;
    // A name is an index into `L.lists`, and new names go on the end so that the range is
    // contiguous: with 5 slots, a range of 3 returns 5 and adds names 5, 6 and 7.
    const GLuint first = static_cast<GLuint>(L.lists.size());
    L.lists.resize(L.lists.size() + static_cast<size_t>(range));
    return first;
}
void DeleteLists(GLuint list, GLsizei range) {
    // Only the ops are dropped. The slots stay, because erasing them would shift the index, and so
    // the name, of the lists after them.
    for (GLsizei i = 0; i < range; ++i)
        if (list + i < L.lists.size()) L.lists[list + i].clear();
}
void NewList(GLuint list, GLenum mode) {
    if (list == 0 || list >= L.lists.size() || Recording()) return SetError(GL_INVALID_VALUE);
    L.lists[list].clear();
    L.recording = list;
    L.executeWhileRecording = mode == GL_COMPILE_AND_EXECUTE;
}
void EndList() {
    if (!Recording()) return SetError(GL_INVALID_OPERATION);
    // `executeWhileRecording` may keep its old value: Record looks at it only while a list is
    // open, and NewList sets it afresh.
    L.recording = 0;
}

void CallList(GLuint list) {
    if (Record(ListOpKind::CallList, list)) return;
    // An unknown name is passed over without setting an error.
    if (list == 0 || list >= L.lists.size()) return;
    // A copy of nothing: the ops are read in place, and a list cannot change while it runs.
    const std::vector<ListOp>& ops = L.lists[list];
    for (const ListOp& op : ops) {
        const float* v = op.v;
        switch (op.kind) {
            case ListOpKind::Begin:
                Begin(op.e1);
                break;
            case ListOpKind::End:
                End();
                break;
            case ListOpKind::Vertex:
                // The vertex takes the colour and texture coordinate current at playback, so a
                // list that sets neither is drawn with its caller's.
                EmitVertex(v[0], v[1], v[2], v[3]);
                break;
            case ListOpKind::Colour:
                SetColour(v[0], v[1], v[2], v[3]);
                break;
            case ListOpKind::TexCoord:
                SetTexCoord(v[0], v[1]);
                break;
            case ListOpKind::Normal:
                Normal3f(v[0], v[1], v[2]);
                break;
            case ListOpKind::Translate:
                Translatef(v[0], v[1], v[2]);
                break;
            case ListOpKind::Rotate:
                Rotatef(v[0], v[1], v[2], v[3]);
                break;
            case ListOpKind::Scale:
                Scalef(v[0], v[1], v[2]);
                break;
            case ListOpKind::PushMatrix:
                PushMatrix();
                break;
            case ListOpKind::PopMatrix:
                PopMatrix();
                break;
            case ListOpKind::BindTexture:
                BindTexture(op.e1, op.e2);
                break;
            case ListOpKind::Enable:
                Enable(op.e1);
                break;
            case ListOpKind::Disable:
                Disable(op.e1);
                break;
            case ListOpKind::BlendFunc:
                BlendFunc(op.e1, op.e2);
                break;
            case ListOpKind::CallList:
                if (op.e1 != list) CallList(op.e1);  // a list calling itself would never end
                break;
        }
    }
}

void CallLists(GLsizei n, GLenum type, const void* lists) {
    for (GLsizei i = 0; i < n; ++i) {
        GLuint offset = 0;
        switch (type) {
            // The offsets are unsigned and count from the list base: with a base of 1000, the byte
            // 65 calls list 1065.
            case GL_UNSIGNED_BYTE:
                offset = static_cast<const GLubyte*>(lists)[i];
                break;
            case GL_UNSIGNED_SHORT:
                offset = static_cast<const GLushort*>(lists)[i];
                break;
            case GL_UNSIGNED_INT:
                offset = static_cast<const GLuint*>(lists)[i];
                break;
            default:
                // One type serves the whole array, so an unsupported one ends the call at its
                // first element, before a list has run.
                return SetError(GL_INVALID_ENUM);
        }
        CallList(L.listBase + offset);
    }
}
// Only CallLists adds the base; CallList takes its name as given.
void ListBase(GLuint base) {
    L.listBase = base;
}

}  // namespace ffgl
