/* Ends with STOP and no console port: korvo-run reports the stop and
 * exits 0. Also runs RESET, which resets no device. */
int main(void)
{
    __asm__ volatile("reset\n\tstop #0x2700");
    return 0;
}
