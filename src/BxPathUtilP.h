// BxPathUtilP.h - the component splitting behind BxPathUtil. Not API: never
// installed.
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

#endif
