// Where the tests find what they run, from the environment scripts/stage-web.sh sets (each has
// the default of a checkout whose builds are in build/wasm and build/default).
import { fileURLToPath } from 'node:url';
import { resolve } from 'node:path';

const root = resolve(fileURLToPath(new URL('../..', import.meta.url)));
const env = (name, fallback) => process.env[name] || resolve(root, fallback);

export const paths = {
  root,
  // The ratebound.wclap folder under test (a faulty one in the fault tests).
  wclap: env('RATEBOUND_WCLAP', 'build/wasm/ratebound.wclap'),
  ctorsProbe: env('RATEBOUND_CTORS_PROBE', 'build/wasm/tests/web/ctors_probe.wasm'),
  kernelCasesModule: env('RATEBOUND_KERNEL_CASES_MODULE', 'build/wasm/tests/web/kernel_cases.wasm'),
  kernelCases: env('RATEBOUND_KERNEL_CASES', 'build/web/kernel-cases.bin'),
  // The native CLAP module and the tool that runs scenarios through it.
  nativeRunner: env('RATEBOUND_NATIVE_RUNNER', 'build/default/tests/clap_scenarios'),
  artefacts: env('RATEBOUND_WEB_ARTEFACTS', 'build/web'),
};
