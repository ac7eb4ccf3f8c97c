#pragma once

// A descriptor with one owner: closed when the owner goes, is reset, or closes it; handed on only by
// a move or by release(). Closing on destruction or reset leaves errno as it was, so a reason read
// after an early return is still the one of the call that failed.
class DUniqueFd {
public:
    DUniqueFd() = default;
    explicit DUniqueFd(int owned) : fd(owned) {}
    ~DUniqueFd();
    DUniqueFd(DUniqueFd&& other) noexcept : fd(other.release()) {}
    DUniqueFd& operator=(DUniqueFd&& other) noexcept;
    DUniqueFd(const DUniqueFd&) = delete;
    DUniqueFd& operator=(const DUniqueFd&) = delete;

    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    explicit operator bool() const { return valid(); }

    // Gives the descriptor up unclosed; the owner holds none afterwards.
    int release();
    // Closes the one held, if any, and holds other instead.
    void reset(int other = -1);
    // Closes the one held now, for the places where a failed close is a failed write: false, with the
    // system's error number, when the system reports one. Holds none afterwards either way; true when
    // none was held.
    bool close(int& error);

private:
    int fd = -1;
};
