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

// Whether BxPathUtil::computeRelativePath(from, to) depends on from's last
// component, the referring file's name, and not on the text before from's
// last "/" alone: when that name is empty or ".", or to has that name where
// from has it (to is from, or lies below a folder of that name). Otherwise
// every file of the folder refers to to by the same path.
bool bxRelativePathReadsName(const char* from, const char* to);

#endif
