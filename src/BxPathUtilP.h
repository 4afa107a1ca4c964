// BxPathUtilP.h - the component splitting behind BxPathUtil, and what a
// relative path depends on. Not API: never installed.
#ifndef BX_PATH_UTIL_P_H
#define BX_PATH_UTIL_P_H

// The components of a path: the non-empty pieces between slashes, without
// the pieces equal to ".". Owns the pieces.
class BxPathComponents {
public:
    explicit BxPathComponents(const char* path);
    ~BxPathComponents();

    int getLength() const { return count; }
    const char* operator[](int i) const { return pieces[i]; }

private:
    BxPathComponents(const BxPathComponents&) = delete;
    BxPathComponents& operator=(const BxPathComponents&) = delete;

    char** pieces;
    int count;
};

// Whether BxPathUtil::computeRelativePath(from, to) may depend on more of
// from than its folder, the text up to its last "/": only when the name
// after it is no component (empty, or "."). Every file of a folder refers
// to a file by the same path.
bool bxRelativePathReadsName(const char* from);

#endif
