/* A helper that calls.c inlines: its lines stay this file's in the line
 * table, inside the function that inlines it. */
static inline unsigned mix(unsigned a, unsigned b)
{
    return (a << 3) ^ (b >> 1) ^ a;
}
