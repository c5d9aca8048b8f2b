/*
 * Simulates five bodies under mutual gravity and prints the total energy, scaled by 1e9 and
 * rounded, before and after the run, so drift shows as a difference between the two numbers. The
 * start state is converted to common units and given zero total momentum; each step then updates
 * velocities from all pairs and moves the bodies.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

/* In astronomical units and years this mass makes the gravitational constant 1, which is why
   neither advance nor energy has a factor for it. */
#define SOLAR_MASS (4 * M_PI * M_PI)
#define DAYS_PER_YEAR 365.24

struct body {
  double x, y, z, vx, vy, vz, mass;
};

static void advance(int n, struct body *bodies, double dt) {
  for (int i = 0; i < n; ++i) {
    struct body *bi = &bodies[i];
    for (int j = i + 1; j < n; ++j) {
      struct body *bj = &bodies[j];
      double dx = bi->x - bj->x, dy = bi->y - bj->y, dz = bi->z - bj->z;
      double distance2 = dx * dx + dy * dy + dz * dz;
      /* dx, dy and dz are not normalised, so the inverse square law needs the cube of the
         distance: at distance 2 this is dt / 8. Two bodies at one place would divide by zero. */
      double magnitude = dt / (distance2 * sqrt(distance2));
      double mi = bi->mass * magnitude, mj = bj->mass * magnitude;
      /* Each pair is met once; opposite changes weighted by the other's mass keep the total
         momentum. */
      bi->vx -= dx * mj;
      bi->vy -= dy * mj;
      bi->vz -= dz * mj;
      bj->vx += dx * mi;
      bj->vy += dy * mi;
      bj->vz += dz * mi;
    }
  }
  /* Positions move only after the pairs are done, since all of them must see the same positions. */
  for (int i = 0; i < n; ++i) {
    bodies[i].x += dt * bodies[i].vx;
    bodies[i].y += dt * bodies[i].vy;
    bodies[i].z += dt * bodies[i].vz;
  }
}

static double energy(int n, const struct body *bodies) {
  double e = 0.0;
  for (int i = 0; i < n; ++i) {
    const struct body *b = &bodies[i];
    e += 0.5 * b->mass * (b->vx * b->vx + b->vy * b->vy + b->vz * b->vz);
    for (int j = i + 1; j < n; ++j) {
      double dx = b->x - bodies[j].x, dy = b->y - bodies[j].y,
             dz = b->z - bodies[j].z;
      e -= b->mass * bodies[j].mass / sqrt(dx * dx + dy * dy + dz * dz);
    }
  }
  return e;
}

static void offset_momentum(int n, struct body *bodies) {
  double px = 0.0, py = 0.0, pz = 0.0;
  for (int i = 0; i < n; ++i) {
    px += bodies[i].vx * bodies[i].mass;
    py += bodies[i].vy * bodies[i].mass;
    pz += bodies[i].vz * bodies[i].mass;
  }
  /* Body 0 must have mass SOLAR_MASS and start at rest: its momentum then cancels the sum of the
     others'. */
  bodies[0].vx = -px / SOLAR_MASS;
  bodies[0].vy = -py / SOLAR_MASS;
  bodies[0].vz = -pz / SOLAR_MASS;
}

static struct body make(double x, double y, double z, double vx, double vy,
                        double vz, double mass) {
  struct body b = {x,
                   y,
                   z,
                   vx * DAYS_PER_YEAR,
                   vy * DAYS_PER_YEAR,
                   vz * DAYS_PER_YEAR,
                   mass * SOLAR_MASS};
  return b;
}

int main(int argc, char **argv) {
  long steps = argc > 1 ? atol(argv[1]) : 50000000;
  struct body bodies[5] = {
      make(0, 0, 0, 0, 0, 0, 1),
      make(4.84143144246472090e+00, -1.16032004402742839e+00,
           -1.03622044471123109e-01, 1.66007664274403694e-03,
           7.69901118419740425e-03, -6.90460016972063023e-05,
           9.54791938424326609e-04),
      make(8.34336671824457987e+00, 4.12479856412430479e+00,
           -4.03523417114321381e-01, -2.76742510726862411e-03,
           4.99852801234917238e-03, 2.30417297573763929e-05,
           2.85885980666130812e-04),
      make(1.28943695621391310e+01, -1.51111514016986312e+01,
           -2.23307578892655734e-01, 2.96460137564761618e-03,
           2.37847173959480950e-03, -2.96589568540237556e-05,
           4.36624404335156298e-05),
      make(1.53796971148509165e+01, -2.59193146099879641e+01,
           1.79258772950371181e-01, 2.68067772490389322e-03,
           1.62824170038242295e-03, -9.51592254519715870e-05,
           5.15138902046611451e-05)};
  offset_momentum(5, bodies);
  long before = lround(energy(5, bodies) * 1e9);
  for (long i = 0; i < steps; ++i)
    advance(5, bodies, 0.01);
  printf("%ld %ld\n", before, lround(energy(5, bodies) * 1e9));
  return 0;
}
