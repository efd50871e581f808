// The delay line and the modulator that sweeps its read position.
#include <math.h>

#include <new>

#include "delay.h"

// ---- line ----

HRESULT CDelayLine::Allocate(LONG length, LONG maxLength) {
    // Freeing first means a refused or failed call leaves the line empty, so Usable() is false.
    Free();
    if (length < 2 || length > maxLength) return E_INVALIDARG;
    try {
        m_cells.assign(static_cast<size_t>(length) * 2, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    m_L = length;
    m_S = length * 2;
    // Writing starts L cells ahead of reading, and Read steps before it reads. With L = 4 and S =
    // 8 the first write lands in cell 4, which the fifth read reaches at offset 0.
    m_w = m_L;
    m_r = m_S - 1;
    return S_OK;
}

void CDelayLine::Clear() {
    std::fill(m_cells.begin(), m_cells.end(), SHORT(0));
    m_w = m_L;
    m_r = m_S - 1;
}

void CDelayLine::Free() {
    // The swap gives the memory back; clear() would keep the capacity.
    std::vector<SHORT>().swap(m_cells);
    m_L = m_S = m_w = m_r = 0;
}

double CDelayLine::Read(double offset) {
    if (++m_r >= m_S) m_r = 0;
    // A sweep wider than the line still reads inside it.
    if (!(offset > -1e12 && offset < 1e12)) offset = 0;
    double whole = trunc(offset);
    // Needs an allocated line, since m_S is the divisor. A positive offset moves towards later
    // cells.
    LONGLONG k = (static_cast<LONGLONG>(whole) + m_r) % m_S;
    if (k < 0) k += m_S;
    double f = offset - whole;
    const SHORT* cell = m_cells.data();
    if (f > 0) return (1 - f) * cell[k] + f * cell[k + 1 == m_S ? 0 : k + 1];
    // The fraction keeps the sign of the offset, so a negative one blends with the cell before.
    // With m_r = 0, S = 8 and offset -1.25, k is 7 and the result is 0.75 * cell[7] + 0.25 *
    // cell[6].
    if (f < 0) return (f + 1) * cell[k] + (-f) * cell[k == 0 ? m_S - 1 : k - 1];
    return cell[k];
}

void CDelayLine::Write(SHORT value) {
    m_cells[static_cast<size_t>(m_w)] = value;
    if (++m_w >= m_S) m_w = 0;
}

// ---- modulator ----

HRESULT CDelayModulator::Create(double rate, double depth, double period) {
    Free();
    double A = rate * depth * 0.00001;
    if (!(A > -1e9 && A < 1e9)) A = 0;  // not a number, or beyond any line
    LONG full = SaturateDouble(rate * period * 0.001, -2147483647 - 1, 2147483647);
    LONG M = full / 2;
    if (M < 0) M = 0;
    if (M > 10 * rate) return E_INVALIDARG;
    try {
        // At least one zero entry exists, so a period too short for a half wave gives no sweep.
        m_table.assign(static_cast<size_t>(M > 1 ? M : 1), 0.0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (M > 0 && A != 0)
        for (LONG i = 0; i < M; ++i) m_table[static_cast<size_t>(i)] = A * sin(M_PI * i / M);
    m_M = M;
    m_index = 0;
    m_negative = false;
    return S_OK;
}

void CDelayModulator::Free() {
    std::vector<double>().swap(m_table);
    m_M = m_index = 0;
    m_negative = false;
}

double CDelayModulator::Next() {
    if (m_M == 0) return m_table.empty() ? 0 : m_table[0];
    // The table holds half a sine; each wrap flips the sign to make the other half.
    if (m_index > m_M - 1) {
        m_index -= m_M;
        m_negative = !m_negative;
    }
    double v = m_table[static_cast<size_t>(m_index++)];
    return m_negative ? -v : v;
}
